/*
 * Drives CHttpClient through whole requests and checks the bytes it sends, the result, status and
 * body it reports, and whether its connection stays open. Tests that need real sockets play a
 * ScriptedPeer on loopback, while those that need exact reads or no network hand the client a
 * FakeConnector. A RecordingConnector shows the write and read sizes over real TCP. Table tests
 * build a new peer or connector and a new client for each row, so no connection carries over.
 * Where peer.finish() is used, it comes before the recorded requests are looked at.
 */
#include "client/service/http/http_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "client/service/http/http_response_parser.h"
#include "platform/clock.h"
#include "tests/http/fake_connector.h"
#include "tests/support/loopback.h"
#include "tests/support/scripted_peer.h"

namespace tvl::service {
namespace {

using namespace std::chrono_literals;
using test::Close;
using test::Data;
using test::EmptyRead;
using test::FakeConnector;
using test::Pause;
using test::ReadFailure;
using test::ReadRequest;
using test::RecordingConnector;
using test::ScriptedPeer;
using test::Send;
using test::Trickle;

// Has a length and no Connection field, so the client knows where the answer ends and keeps the
// connection. Tests that send a second request over the same connection depend on both.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The transport sends whatever User-Agent line its caller sets.
std::string Ua() {
    return "User-Agent: tvl-http-test/1.0\r\n";
}

// Takes the options by value, so the caller's set stays as it was. Any line set earlier is
// overwritten, which makes a second call on the result of Post harmless.
HttpRequestOptions WithUa(HttpRequestOptions options = {}) {
    options.userAgentLine = Ua();
    return options;
}

// The extra text goes in as it is between two header lines, so it must be empty or end in CRLF.
// The length matches the five bytes of "moved", which lets the client read past this answer and
// use the same connection for the next request.
std::string Found(const std::string& location, const std::string& extra = "") {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n" + extra +
           "Content-Length: 5\r\n\r\nmoved";
}

// ---- request bytes -------------------------------------------------------------------------

struct HeadCase {
    const char* label;
    std::string path;  // appended to the peer's origin
    HttpRequestOptions options;
    std::string expected;  // the request the peer must read; "H" stands for the Host line
};

// An empty body or type is still passed on as a set option, unlike std::nullopt. The head table
// expects no Content-Length for the empty body, and no Content-Type for either an empty or an
// absent type. Extra headers must be whole lines, each with its CRLF.
HttpRequestOptions Post(std::string body, std::optional<std::string> type,
                        std::optional<std::string> extra) {
    HttpRequestOptions o;
    o.method = "POST";
    o.body = std::move(body);
    o.contentType = std::move(type);
    o.extraHeaders = std::move(extra);
    return WithUa(std::move(o));
}

// Pins the order of the head as well as its content: request line, Content-Length, Content-Type,
// the caller's extra lines, Host, User-Agent, empty line, body. The comparison is byte for byte,
// so a change of order in the client fails here even where a server would not mind.
TEST(CHttpClientRequest, HeadBytesTable) {
    const std::string body5000(5000, 'b');
    HttpRequestOptions extraOnly;
    extraOnly.extraHeaders = "X-CLIENT-ID: 42\r\nAuthorization: APIV3 tok\r\n";
    const HeadCase cases[] = {
        {"plain GET", "/", {}, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Ua() + "\r\n"},
        {"empty path", "", {}, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Ua() + "\r\n"},
        {"path escaped, query kept, fragment dropped",
         "/a b/\xe4\xb8\xad?x=1&y=a%20b#top",
         {},
         "GET /a%20b/%e4%b8%ad?x=1&y=a%20b HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Ua() + "\r\n"},
        {"GET with service headers", "/api", extraOnly,
         "GET /api HTTP/1.1\r\nX-CLIENT-ID: 42\r\nAuthorization: APIV3 tok\r\nHost: 127.0.0.1\r\n" +
             Ua() + "\r\n"},
        {"POST 5000 bytes", "/login", Post(body5000, "application/json", "X-CLIENT-ID: 42\r\n"),
         "POST /login HTTP/1.1\r\nContent-Length: 5000\r\nContent-Type: application/json\r\n"
         "X-CLIENT-ID: 42\r\nHost: 127.0.0.1\r\n" +
             Ua() + "\r\n" + body5000},
        {"POST without body or type", "/p", Post("", "", std::nullopt),
         "POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Ua() + "\r\n"},
        {"POST body without type", "/p", Post("a=1", std::nullopt, std::nullopt),
         "POST /p HTTP/1.1\r\nContent-Length: 3\r\nHost: 127.0.0.1\r\n" + Ua() + "\r\na=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPeer peer({{ReadRequest(), Send(kOk)}});
        CHttpClient client;
        EXPECT_TRUE(client.request(peer.url(c.path), WithUa(c.options)));
        EXPECT_EQ(client.statusCode(), 200);
        EXPECT_EQ(client.responseBody(), "ok");
        ASSERT_TRUE(peer.finish());
        auto requests = peer.requests();
        // An ASSERT, because the next line indexes the vector and must not run when no request
        // arrived.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].bytes, c.expected);
        // The parsed request could hide stray bytes after its end; the raw bytes of the whole
        // connection cannot.
        EXPECT_EQ(peer.connectionBytes(0), c.expected) << "nothing else is sent";
    }
}

TEST(CHttpClientRequest, PostBodyLeavesIn4096And904ByteWrites) {
    ScriptedPeer peer({{ReadRequest(), Send(kOk)}});
    RecordingConnector recorder;
    CHttpClient client(recorder);
    auto options = Post(std::string(5000, 'b'), "text/plain", "X-A: 1\r\n");
    ASSERT_TRUE(client.request(peer.url("/"), options));
    ASSERT_EQ(recorder.streams(), 1u);
    const std::string head =
        "POST / HTTP/1.1\r\nContent-Length: 5000\r\nContent-Type: text/plain\r\n"
        "X-A: 1\r\nHost: 127.0.0.1\r\n" +
        Ua() + "\r\n";
    // The head is a write of its own and is not joined to the start of the body. The body then
    // goes out in pieces of at most 4096 bytes: 5000 - 4096 leaves 904.
    EXPECT_EQ(recorder.log(0).writeSizes, (std::vector<std::size_t>{head.size(), 4096, 904}));
    EXPECT_EQ(recorder.log(0).written, head + *options.body);
}

// The port goes to the connector only. The Host line carries the bare name even though 9527 is not
// the default port, and the query stays in the request line.
TEST(CHttpClientRequest, ExplicitPortConnectsThereWithTheBareHostName) {
    FakeConnector fake;
    fake.addStream({Data(kOk)});
    CHttpClient client(fake);
    HttpRequestOptions options = WithUa();
    // An unusual value, so that finding 1234 at the connector shows the caller's limit was passed
    // on rather than some default.
    options.timeoutMs = 1234;
    ASSERT_TRUE(client.request("http://config.tavrin.example:9527/node?id=1", options));
    ASSERT_EQ(fake.connects().size(), 1u);
    EXPECT_EQ(fake.connects()[0].host, "config.tavrin.example");
    EXPECT_EQ(fake.connects()[0].port, 9527);
    EXPECT_EQ(fake.connects()[0].timeoutMs, 1234u);
    EXPECT_EQ(fake.log(0).written,
              "GET /node?id=1 HTTP/1.1\r\nHost: config.tavrin.example\r\n" + Ua() + "\r\n");
}

TEST(CHttpClientRequest, PortOfTheOptionsWhenTheUrlNamesNone) {
    ScriptedPeer peer({{ReadRequest(), Send(kOk)}});
    CHttpClient client;
    HttpRequestOptions options = WithUa();
    // The URL below has no port, so reaching the peer at all proves that this field was used.
    options.port = peer.port();
    ASSERT_TRUE(client.request("http://127.0.0.1/x", options));
    ASSERT_TRUE(peer.finish());
    EXPECT_EQ(peer.requests().at(0).bytes,
              "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Ua() + "\r\n");
}

TEST(CHttpClientRequest, BadUrlsFailBeforeAnyConnect) {
    // Each URL must be turned down before the network is touched. Among them are a missing host,
    // schemes other than http, a port above 65535 and an overlong path. The last one has a CRLF in
    // its query, which would start a header line of its own if it were copied into the request.
    const std::string cases[] = {
        "",
        "https://h/",
        "ftp://h/",
        "http:///p",
        "http://",
        "mailto:x@y",
        "http://h:99999/",
        "http://h/" + std::string(2100, 'a'),
        "http://h/?\r\nX-Injected: 1",
    };
    for (const auto& url : cases) {
        FakeConnector fake;
        // A good answer is waiting, so a URL that slipped through would succeed and break the
        // expectations below, instead of failing for lack of a stream.
        fake.addStream({Data(kOk)});
        CHttpClient client(fake);
        EXPECT_FALSE(client.request(url)) << url;
        EXPECT_EQ(client.statusCode(), -1) << url;
        EXPECT_TRUE(fake.connects().empty()) << url;
        EXPECT_FALSE(client.connected()) << url;
    }
}

// ---- response handling over loopback --------------------------------------------------------

struct ResponseCase {
    const char* label;
    test::PeerScript script;
    bool result;
    // Stays -1 until a complete head has been read, even if the status line itself has arrived;
    // see the 307 row.
    int status;
    std::string body;
    std::string received;  // exact bytes of received()
    bool connectedAfter;
};

// A false result does not mean an empty response: the 404 row and the short body row still report
// their status and the bytes that came. Callers therefore have to test the result, not the status.
// Failed rows also end with the connection closed, even when the answer was complete, as with 404.
TEST(CHttpClientResponse, LoopbackTable) {
    // received() gives the head followed by the decoded body. The chunks of 4 and 5 bytes join to
    // "wikipedia", while the sizes, the ";ext" extension and the trailer line are left out of the
    // result.
    const std::string chunkedHead =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Checksum\r\n\r\n";
    // Ends after the Location line with no empty line, so the head is never complete. The client
    // reports -1 and follows nothing, but received() still holds the text, where a caller can find
    // the address.
    const std::string redirect307 =
        "HTTP/1.0 307 Temporary Redirect\r\nLocation: "
        "http://10.1.1.1:2060/wifidog/login?gw_id=7\r\n";
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!";
    // Has neither a length nor chunked coding, so only the peer's close marks the end of the body.
    const std::string toClose = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end";
    // The lines before Content-Length take 2040 bytes and the head ends at 2061, so a first read
    // of 2048 bytes stops inside the Content-Length line. The fields after the long one must still
    // be parsed, or the body would have no known length.
    const std::string bigField = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(2000, 'x') +
                                 "\r\nX-After: yes\r\nContent-Length: 2\r\n\r\nok";
    const ResponseCase cases[] = {
        {"100 then 200",
         {ReadRequest(), Send("HTTP/1.1 100 Continue\r\n\r\n"), Pause(20ms), Send(kOk)},
         true,
         200,
         "ok",
         kOk,
         true},
        {"chunked with trailer",
         {ReadRequest(), Send(chunkedHead + "4\r\nwiki\r\n"), Pause(10ms),
          Send("5;ext\r\npedia\r\n0\r\nX-Checksum: 9\r\n\r\n")},
         true,
         200,
         "wikipedia",
         chunkedHead + "wikipedia",
         true},
        // The peer closed: the connection is done with, not kept for another request.
        {"read to close",
         {ReadRequest(), Send(toClose), Close()},
         true,
         200,
         "until the end",
         toClose,
         false},
        {"307 then close without the empty line",
         {ReadRequest(), Send(redirect307), Close()},
         false,
         -1,
         "",
         redirect307,
         false},
        {"404 keeps its body",
         {ReadRequest(), Send(notFound)},
         false,
         404,
         "not here!",
         notFound,
         false},
        {"401 fails",
         {ReadRequest(), Send("HTTP/1.1 401 No\r\nContent-Length: 0\r\n\r\n")},
         false,
         401,
         "",
         "HTTP/1.1 401 No\r\nContent-Length: 0\r\n\r\n",
         false},
        {"2000-byte field ignored",
         {ReadRequest(), Send(bigField)},
         true,
         200,
         "ok",
         bigField,
         true},
        {"Connection: close",
         {ReadRequest(),
          Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nz")},
         true,
         200,
         "z",
         "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nz",
         false},
        {"peer closes before answering", {ReadRequest(), Close()}, false, -1, "", "", false},
        {"body shorter than Content-Length",
         {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Close()},
         false,
         200,
         "abc",
         "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
         false},
        {"no status number",
         {ReadRequest(), Send("HTTP/1.1 OK\r\n\r\n")},
         false,
         -1,
         "",
         "HTTP/1.1 OK\r\n\r\n",
         false},
        {"trickled answer", {ReadRequest(), Trickle(kOk, 2ms)}, true, 200, "ok", kOk, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPeer peer({c.script});
        CHttpClient client;
        EXPECT_EQ(client.request(peer.url("/")), c.result);
        EXPECT_EQ(client.statusCode(), c.status);
        EXPECT_EQ(client.responseBody(), c.body);
        EXPECT_EQ(client.received(), c.received);
        EXPECT_EQ(client.connected(), c.connectedAfter);
    }
}

TEST(CHttpClientResponse, HeaderFieldsOfTheLastResponse) {
    ScriptedPeer peer(
        {{ReadRequest(), Send("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-Fold: one\r\n two\r\n"
                              "SET-COOKIE: b=2\r\nContent-Length: 0\r\n\r\n")}});
    CHttpClient client;
    ASSERT_TRUE(client.request(peer.url("/")));
    // Repeated fields are joined in order of arrival with a comma and no space, and names match
    // whatever their case. A folded line is joined to its field with one space. An absent field
    // gives std::nullopt, not an empty string.
    EXPECT_EQ(client.header("set-cookie"), "a=1,b=2");
    EXPECT_EQ(client.header("x-fold"), "one two");
    EXPECT_EQ(client.header("Location"), std::nullopt);
}

TEST(CHttpClientResponse, SuccessSetTable) {
    // Success is 200 to 206 plus 304 and 305. The neighbours 199, 207, 300 and 306 fix the edges
    // of that set. 199 is reported as the answer itself, unlike the 100 in the loopback table,
    // which the client reads past.
    const std::pair<int, bool> cases[] = {
        {200, true},  {201, true},  {202, true},  {203, true},  {204, true},
        {205, true},  {206, true},  {207, false}, {199, false}, {300, false},
        {304, true},  {305, true},  {306, false}, {307, false}, {400, false},
        {401, false}, {403, false}, {407, false}, {500, false}, {503, false},
    };
    for (const auto& [status, ok] : cases) {
        FakeConnector fake;
        fake.addStream(
            {Data("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: 4\r\n\r\nbody")});
        CHttpClient client(fake);
        EXPECT_EQ(client.request("http://h/"), ok) << status;
        EXPECT_EQ(client.statusCode(), status);
        // 204 and 304 carry no body whatever their fields say.
        EXPECT_EQ(client.responseBody(), status == 204 || status == 304 ? "" : "body") << status;
        EXPECT_EQ(client.connected(), ok) << "a failed request closes its connection";
    }
}

TEST(CHttpClientResponse, HeadIsReadIn2048AndBodyIn4096BytePieces) {
    // The head comes to 3051 bytes: one full read of 2048 and 1003 more. The body of 20000 bytes
    // then needs at least five reads of 4096.
    const std::string head =
        "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(3000, 'p') + "\r\nContent-Length: 20000\r\n\r\n";
    const std::string body(20000, 'd');
    // The pause holds the body back, so that the second read finds only the rest of the head.
    ScriptedPeer peer({{ReadRequest(), Send(head), Pause(30ms), Send(body)}});
    RecordingConnector recorder;
    CHttpClient client(recorder);
    ASSERT_TRUE(client.request(peer.url("/")));
    EXPECT_EQ(client.responseBody(), body);
    const auto& reads = recorder.log(0).readCapacities;
    // The head of 3000+ bytes needs two reads of 2048; everything after the head uses 4096.
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(reads[0], 2048u);
    EXPECT_EQ(reads[1], 2048u);
    for (std::size_t i = 2; i < reads.size(); ++i)
        EXPECT_EQ(reads[i], 4096u) << i;
}

// ---- five empty reads -----------------------------------------------------------------------

struct EmptyReadCase {
    const char* label;
    std::vector<test::ReadResult> reads;
    bool result;
    int status;
    std::string body;
    // Counts the read that settles the outcome too. An entry left in the script after it shows
    // that the client stopped there and did not read on.
    std::size_t readsMade;
};

// The five empty reads must follow one another, since data starts the count again. In the to-close
// row the reads are "ab", two empty, "cd", then five empty: nine in all, and "late" is not
// fetched. What the end means depends on the body: one that runs to the close is complete, one
// with a length is cut short. A failed read ends things at once, without a count.
TEST(CHttpClientResponse, FiveEmptyReadsMeanThePeerClosed) {
    const std::string head = "HTTP/1.1 200 OK\r\n";
    const EmptyReadCase cases[] = {
        {"head: five empty reads fail",
         {Data(head), EmptyRead(), EmptyRead(), EmptyRead(), EmptyRead(), EmptyRead(),
          Data("\r\n")},
         false,
         -1,
         "",
         6},
        {"head: four empty reads are not enough",
         {Data(head), EmptyRead(), EmptyRead(), EmptyRead(), EmptyRead(),
          Data("Content-Length: 1\r\n\r\nx")},
         true,
         200,
         "x",
         6},
        {"head: a failed read fails at once",
         {Data(head), ReadFailure(), Data("\r\n")},
         false,
         -1,
         "",
         2},
        {"to-close body ends after five empty reads",
         {Data(head + "\r\nab"), EmptyRead(), EmptyRead(), Data("cd"), EmptyRead(), EmptyRead(),
          EmptyRead(), EmptyRead(), EmptyRead(), Data("late")},
         true,
         200,
         "abcd",
         9},
        {"to-close body ends at a failed read",
         {Data(head + "\r\nab"), ReadFailure(), Data("late")},
         true,
         200,
         "ab",
         2},
        {"length body fails after five empty reads",
         {Data(head + "Content-Length: 9\r\n\r\nab"), EmptyRead(), EmptyRead(), EmptyRead(),
          EmptyRead(), EmptyRead(), Data("cdefghi")},
         false,
         200,
         "ab",
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeConnector fake;
        fake.addStream(c.reads);
        CHttpClient client(fake);
        EXPECT_EQ(client.request("http://h/"), c.result);
        EXPECT_EQ(client.statusCode(), c.status);
        EXPECT_EQ(client.responseBody(), c.body);
        EXPECT_EQ(fake.log(0).readCapacities.size(), c.readsMade);
    }
}

TEST(CHttpClientResponse, MemoryRunningOutFailsTheRequest) {
    FakeConnector fake;
    // The head and two body bytes arrive before memory runs out, so the failure strikes in the
    // middle of a body. The exception must be caught inside request(), which reports false and
    // drops the half-read connection.
    fake.addStream({Data("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"), test::OutOfMemory()});
    CHttpClient client(fake);
    EXPECT_FALSE(client.request("http://h/"));
    EXPECT_FALSE(client.connected());
}

// ---- connections and redirects --------------------------------------------------------------

TEST(CHttpClientConnection, NextRequestGoesOverTheOpenConnectionWhateverTheHost) {
    // Both exchanges are in one connection's script. An open connection is used again without
    // comparing host or port: the second URL only changes the Host line and the path, and its name
    // is not looked up. To reach another server, a caller must call disconnect() first. Redirects
    // differ, as a change of port there opens a new connection.
    ScriptedPeer peer({{ReadRequest(), Send(kOk), ReadRequest(), Send(kOk)}});
    CHttpClient client;
    ASSERT_TRUE(client.request(peer.url("/first")));
    ASSERT_TRUE(client.request("http://elsewhere.invalid:1/second", WithUa()));
    ASSERT_TRUE(peer.finish());
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 0);
    EXPECT_EQ(requests[1].bytes,
              "GET /second HTTP/1.1\r\nHost: elsewhere.invalid\r\n" + Ua() + "\r\n");
    EXPECT_EQ(peer.connectionsAccepted(), 1);
}

TEST(CHttpClientConnection, DisconnectAndConnectionCloseOpenANewConnection) {
    const std::string closing =
        "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 2\r\n\r\nok";
    // One script per connection. The first answer would leave its connection open, so it is
    // disconnect() that ends it; the second asks for the close itself. The capital in "Close"
    // shows that the value is matched whatever its case.
    ScriptedPeer peer(
        {{ReadRequest(), Send(kOk)}, {ReadRequest(), Send(closing)}, {ReadRequest(), Send(kOk)}});
    CHttpClient client;
    ASSERT_TRUE(client.request(peer.url("/1")));
    client.disconnect();
    EXPECT_FALSE(client.connected());
    client.disconnect();  // nothing open: does nothing
    ASSERT_TRUE(client.request(peer.url("/2")));
    EXPECT_FALSE(client.connected());
    ASSERT_TRUE(client.request(peer.url("/3")));
    ASSERT_TRUE(peer.finish());
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(requests[static_cast<std::size_t>(i)].connection, i);
}

TEST(CHttpClientConnection, EveryRequestStartsFromAClearedResponse) {
    // The second request gets no answer at all, so a status, body or field seen after it could
    // only be left over from the first.
    ScriptedPeer peer({{ReadRequest(), Send(kOk), ReadRequest(), Close()}});
    CHttpClient client;
    ASSERT_TRUE(client.request(peer.url("/")));
    EXPECT_FALSE(client.request(peer.url("/")));
    EXPECT_EQ(client.statusCode(), -1);
    EXPECT_EQ(client.responseBody(), "");
    EXPECT_EQ(client.received(), "");
    EXPECT_EQ(client.header("Content-Length"), std::nullopt);
}

TEST(CHttpClientRedirect, SameHostRepeatsMethodAndExtraHeadersOnTheSameConnection) {
    ScriptedPeer peer({{ReadRequest(), Send(Found("/next?step=2")), ReadRequest(), Send(kOk)}});
    CHttpClient client;
    // A 302 does not turn the POST into a GET here: method, body, Content-Type and extra lines are
    // sent again. For the connection to be reused, the client must first read the redirect's own
    // body, or "moved" would stand in front of the next status line.
    auto options = Post("k=v", "application/x-www-form-urlencoded", "X-CLIENT-ID: 9\r\n");
    ASSERT_TRUE(client.request(peer.url("/start"), options));
    EXPECT_EQ(client.statusCode(), 200);
    EXPECT_EQ(client.responseBody(), "ok");
    ASSERT_TRUE(peer.finish());
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 0);
    EXPECT_EQ(requests[1].bytes,
              "POST /next?step=2 HTTP/1.1\r\nContent-Length: 3\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\nX-CLIENT-ID: 9\r\n"
              "Host: 127.0.0.1\r\n" +
                  Ua() + "\r\nk=v");
}

TEST(CHttpClientRedirect, LocationForms) {
    struct Case {
        const char* label;
        std::string start;
        std::string location;
        std::string expectedLine;
    };
    // For the relative form, "other" replaces "page" in "/dir/page?q=1" and the old query goes
    // too, which gives "/dir/other". A location that starts with a slash replaces the whole path
    // and query.
    const Case cases[] = {
        {"relative replaces the last segment", "/dir/page?q=1", "other", "GET /dir/other HTTP/1.1"},
        {"root-relative", "/dir/page?q=1", "/top?z=3", "GET /top?z=3 HTTP/1.1"},
        {"301", "/a", "/b", "GET /b HTTP/1.1"},
        {"303", "/a", "/c", "GET /c HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The label also picks the status, so the rows named "301" and "303" must keep those exact
        // names; any other label sends a 302.
        std::string status = std::string(c.label) == "301"   ? "301 Moved"
                             : std::string(c.label) == "303" ? "303 See Other"
                                                             : "302 Found";
        ScriptedPeer peer({{ReadRequest(),
                            Send("HTTP/1.1 " + status + "\r\nLocation: " + c.location +
                                 "\r\nContent-Length: 0\r\n\r\n"),
                            ReadRequest(), Send(kOk)}});
        CHttpClient client;
        ASSERT_TRUE(client.request(peer.url(c.start)));
        ASSERT_TRUE(peer.finish());
        auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].bytes.substr(0, requests[1].bytes.find("\r\n")), c.expectedLine);
    }
}

TEST(CHttpClientRedirect, ConnectionCloseOnTheRedirectReopensToTheSameHost) {
    ScriptedPeer peer({{ReadRequest(), Send(Found("/again", "Connection: close\r\n"))},
                       {ReadRequest(), Send(kOk)}});
    CHttpClient client;
    ASSERT_TRUE(client.request(peer.url("/")));
    ASSERT_TRUE(peer.finish());
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 1);
    // The request line is 21 bytes with its CRLF. The 22nd is the first letter of Host, so a
    // header line follows directly.
    EXPECT_EQ(requests[1].bytes.substr(0, 22), "GET /again HTTP/1.1\r\nH");
}

TEST(CHttpClientRedirect, AnotherPortGetsANewConnection) {
    ScriptedPeer target({{ReadRequest(), Send(kOk)}});
    // The second script would take a client that came back to this peer instead of going to the
    // target. It is not meant to be played, so only the target is finished, and the count of
    // accepted connections must stay at 1.
    ScriptedPeer first({{ReadRequest(), Send(Found(target.url("/landed")))}, {ReadRequest()}});
    CHttpClient client;
    ASSERT_TRUE(client.request(first.url("/"), WithUa()));
    EXPECT_EQ(client.responseBody(), "ok");
    ASSERT_TRUE(target.finish());
    EXPECT_EQ(target.requests().at(0).bytes,
              "GET /landed HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Ua() + "\r\n");
    EXPECT_EQ(first.connectionsAccepted(), 1);
}

TEST(CHttpClientRedirect, NotFollowedWhenTurnedOff) {
    ScriptedPeer peer({{ReadRequest(), Send(Found("/next"))}});
    CHttpClient client;
    HttpRequestOptions options;
    // The 302 is then an ordinary failed answer. Its status, body and Location remain readable, so
    // a caller can decide what to do with the redirect, but the connection is closed.
    options.followRedirects = false;
    EXPECT_FALSE(client.request(peer.url("/"), options));
    EXPECT_EQ(client.statusCode(), 302);
    EXPECT_EQ(client.responseBody(), "moved");
    EXPECT_EQ(client.header("Location"), "/next");
    EXPECT_FALSE(client.connected());
}

TEST(CHttpClientRedirect, LoopEndsAsAFailedRequest) {
    test::PeerScript script;
    // Scripts one exchange more than the client may use: 12 for a limit of 10 redirects. A client
    // that followed one too many would be answered and show up in the request count, not fail for
    // want of a script.
    for (int i = 0; i <= CHttpClient::kMaxRedirects + 1; ++i) {
        script.push_back(ReadRequest());
        script.push_back(Send(Found("/loop")));
    }
    ScriptedPeer peer({script});
    CHttpClient client;
    EXPECT_FALSE(client.request(peer.url("/loop")));
    EXPECT_EQ(client.statusCode(), 302);
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(peer.finish());
    // The first request and ten followed redirects.
    EXPECT_EQ(peer.requests().size(), static_cast<std::size_t>(CHttpClient::kMaxRedirects + 1));
}

TEST(CHttpClientRedirect, MissingOrUnusableLocationFails) {
    // One answer has no Location and the other points to https, which this client does not accept
    // in a URL either. Both fail with the 302 kept and without a second connect.
    const std::string cases[] = {
        "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: https://secure.example/\r\nContent-Length: 0\r\n\r\n",
    };
    for (const auto& answer : cases) {
        FakeConnector fake;
        fake.addStream({Data(answer)});
        CHttpClient client(fake);
        EXPECT_FALSE(client.request("http://h/")) << answer;
        EXPECT_EQ(client.statusCode(), 302);
        EXPECT_EQ(fake.connects().size(), 1u);
    }
}

TEST(CHttpClientRedirect, AConnectionThatCannotCarryAnotherRequestIsReplaced) {
    // The redirect goes to the same host, but the first connection is done with: its body ended
    // with the peer's close, or the peer said so, or spoke HTTP/1.0 without keep-alive.
    struct Case {
        const char* label;
        std::string redirect;
        int secondConnection;  // which connection carries the second request
    };
    const Case cases[] = {
        {"body read to the close", "HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\nmoved", 1},
        {"HTTP/1.0 without keep-alive",
         "HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n", 1},
        {"Connection: close", Found("/next", "Connection: close\r\n"), 1},
        {"HTTP/1.0 with keep-alive",
         "HTTP/1.0 302 Found\r\nLocation: /next\r\nConnection: keep-alive\r\n"
         "Content-Length: 0\r\n\r\n",
         0},
        {"HTTP/1.1 with a length", Found("/next"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::PeerScript first{ReadRequest(), Send(c.redirect)};
        // When the connection is to be kept, the second exchange belongs to the same script.
        // Otherwise the first script closes, which is also what ends the body in the read-to-close
        // row, and the second exchange gets a script of its own below.
        if (c.secondConnection == 0)
            first.insert(first.end(), {ReadRequest(), Send(kOk)});
        else
            first.push_back(Close());
        std::vector<test::PeerScript> scripts{first};
        if (c.secondConnection == 1)
            scripts.push_back({ReadRequest(), Send(kOk)});
        ScriptedPeer peer(scripts);
        CHttpClient client;
        ASSERT_TRUE(client.request(peer.url("/start")));
        EXPECT_EQ(client.responseBody(), "ok");
        ASSERT_TRUE(peer.finish());
        const auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].connection, c.secondConnection);
        EXPECT_EQ(requests[1].bytes.substr(0, 20), "GET /next HTTP/1.1\r\n");
    }
}

TEST(CHttpClientRedirect, AnotherHostDoesNotGetTheAuthorizationLine) {
    ScriptedPeer target({{ReadRequest(), Send(kOk)}});
    ScriptedPeer first({{ReadRequest(), Send(Found(target.url("/landed")))}});
    CHttpClient client;
    HttpRequestOptions options;
    options.extraHeaders = "X-CLIENT-ID: 9\r\nAuthorization: APIV3 secret\r\nX-Proxy-Node: n\r\n";
    options.userAgentLine = Ua();
    ASSERT_TRUE(client.request(first.url("/"), options));
    ASSERT_TRUE(first.finish());
    ASSERT_TRUE(target.finish());
    EXPECT_NE(first.requests().at(0).bytes.find("Authorization: APIV3 secret\r\n"),
              std::string::npos);
    EXPECT_EQ(target.requests().at(0).bytes,
              "GET /landed HTTP/1.1\r\nX-CLIENT-ID: 9\r\n"
              "X-Proxy-Node: n\r\nHost: 127.0.0.1\r\n" +
                  Ua() + "\r\n");
}

// ---- what a hostile peer may send ------------------------------------------------------------

TEST(CHttpClientBounds, PastACapTheRequestFailsWithItsStatusKept) {
    struct Case {
        const char* label;
        std::vector<test::ReadResult> reads;
        int status;
        std::size_t mostReceived;  // the client stops reading about here
    };
    // 9 MiB of body, read to the close, in pieces of one read each.
    std::vector<test::ReadResult> bigBody{Data("HTTP/1.1 200 OK\r\n\r\n")};
    // With reads of 4096 bytes this makes 2304 pieces.
    for (std::size_t i = 0; i < (9u << 20) / HttpResponseParser::kBodyReadSize; ++i)
        bigBody.push_back(Data(std::string(HttpResponseParser::kBodyReadSize, 'b')));
    std::vector<test::ReadResult> endlessHead{Data("HTTP/1.1 200 OK\r\n")};
    for (int i = 0; i < 200; ++i)
        endlessHead.push_back(Data(std::string(1000, 'h') + "\r\n"));
    // Builds a well-formed answer with n different fields and a correct length, so nothing but the
    // size or the number of fields can be the reason for a refusal.
    auto fields = [](int n) {
        std::string head = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < n; ++i)
            head += "X-" + std::to_string(i) + ": v\r\n";
        return head + "Content-Length: 2\r\n\r\nok";
    };
    const std::string flood = fields(80000);
    const std::string tooMany = fields(1000);
    constexpr std::size_t kHeadCap =
        HttpResponseParser::kMaxHeadSize + HttpResponseParser::kHeadReadSize;
    // The client can notice that a cap is passed only after the read that passes it, so each limit
    // allows one read beyond the cap. The 64 leaves room for the 19-byte head, which received()
    // includes. The head with 1,000 fields is under 10 KB, so that row is about the number of
    // fields rather than the length.
    const Case cases[] = {
        {"body over the cap", bigBody, 200,
         HttpResponseParser::kMaxBodySize + HttpResponseParser::kBodyReadSize + 64},
        {"endless head", endlessHead, 200, kHeadCap},
        {"80,000 fields", {Data(flood)}, 200, kHeadCap},
        {"1,000 fields in a short head", {Data(tooMany)}, 200, tooMany.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeConnector fake;
        fake.addStream(c.reads);
        CHttpClient client(fake);
        EXPECT_FALSE(client.request("http://h/"));
        EXPECT_EQ(client.statusCode(), c.status);
        EXPECT_LE(client.received().size(), c.mostReceived);
        EXPECT_FALSE(client.connected());
    }
}

TEST(CHttpClientBounds, ARequestMayAllowALargerBody) {
    const std::size_t size = 9u << 20;
    std::vector<test::ReadResult> reads{
        Data("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")};
    // The division drops any remainder, so the size must be a multiple of the read size. Otherwise
    // the script would fall short of its Content-Length and the request would fail.
    for (std::size_t i = 0; i < size / HttpResponseParser::kBodyReadSize; ++i)
        reads.push_back(Data(std::string(HttpResponseParser::kBodyReadSize, 'b')));
    FakeConnector fake;
    fake.addStream(reads);
    CHttpClient client(fake);
    HttpRequestOptions options;
    // The same 9 MiB that fails under the default cap in the test above fits within this 16 MiB.
    options.maxBodyBytes = 16u << 20;
    ASSERT_TRUE(client.request("http://h/", options));
    EXPECT_EQ(client.responseBody().size(), size);
}

TEST(CHttpClientBounds, ManyFieldsWithinTheCapAreAllFound) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 200; ++i)
        head += "X-" + std::to_string(i) + ": " + std::to_string(i * 7) + "\r\n";
    // Repeats an early field in other case after 200 others, so the lookup has to join values that
    // lie far apart: 7 * 7 gives "49", then "again".
    head += "x-7: again\r\nContent-Length: 2\r\n\r\nok";
    FakeConnector fake;
    fake.addStream({Data(head)});
    CHttpClient client(fake);
    ASSERT_TRUE(client.request("http://h/"));
    EXPECT_EQ(client.header("X-0"), "0");
    EXPECT_EQ(client.header("x-199"), "1393");
    EXPECT_EQ(client.header("X-7"), "49,again");
    EXPECT_EQ(client.header("X-200"), std::nullopt);
}

TEST(CHttpClientInjection, ExtraLinesThatWouldBreakTheHeadAreNeverSent) {
    // The blocks hold a bare LF, a bare CR, an empty line that would end the head early, a last
    // line without CRLF that would run into the next header, and an empty line alone. The whole
    // block is refused; no part of it is repaired or sent.
    const char* blocks[] = {
        "X-CLIENT-ID: a\nX-Evil: 1\r\n",
        "X-CLIENT-ID: a\rX-Evil: 1\r\n",
        "X-CLIENT-ID: a\r\n\r\nGET /smuggled HTTP/1.1\r\n",
        "X-CLIENT-ID: a",
        "\r\n",
    };
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        FakeConnector fake;
        fake.addStream({Data(kOk)});
        CHttpClient client(fake);
        HttpRequestOptions options;
        options.extraHeaders = block;
        EXPECT_FALSE(client.request("http://h/", options));
        EXPECT_EQ(client.statusCode(), -1);
        EXPECT_TRUE(fake.connects().empty());  // nothing sent, not even a connection
    }
    // A NUL inside a line, too.
    FakeConnector fake;
    CHttpClient client(fake);
    HttpRequestOptions options;
    // The length is given because the constructor would otherwise stop at the NUL and leave
    // "X-CLIENT-ID: a", which is refused for its missing CRLF and would not test the NUL.
    options.extraHeaders = std::string("X-CLIENT-ID: a\0b\r\n", 18);
    EXPECT_FALSE(client.request("http://h/", options));
    EXPECT_TRUE(fake.connects().empty());
}

// ---- waits, failures and signals ------------------------------------------------------------

HttpRequestOptions Quick(std::uint32_t timeoutMs) {
    HttpRequestOptions o;
    o.timeoutMs = timeoutMs;
    return o;
}

TEST(CHttpClientTimeouts, ReadWaitsTable) {
    struct Case {
        const char* label;
        test::PeerScript script;
        bool result;
        int status;
        std::string body;
        std::string received;
    };
    const std::string partialHead = "HTTP/1.1 200 OK\r\nContent-";
    // The scripts do not close, so the client meets silence and its read limit ends the wait. A
    // body without a length or chunks has no other end mark, so silence completes it with success.
    // The chunked body got its two bytes but not the final zero chunk, so it fails.
    const Case cases[] = {
        {"no answer at all", {ReadRequest()}, false, -1, "", ""},
        {"head stops half way", {ReadRequest(), Send(partialHead)}, false, -1, "", partialHead},
        {"length body stops",
         {ReadRequest(), Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab")},
         false,
         200,
         "ab",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab"},
        {"to-close body stops: counts as read",
         {ReadRequest(), Send("HTTP/1.1 200 OK\r\n\r\nab")},
         true,
         200,
         "ab",
         "HTTP/1.1 200 OK\r\n\r\nab"},
        {"chunked body stops",
         {ReadRequest(), Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n")},
         false,
         200,
         "ab",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedPeer peer({c.script});
        CHttpClient client;
        EXPECT_EQ(client.request(peer.url("/"), Quick(300)), c.result);
        EXPECT_EQ(client.statusCode(), c.status);
        EXPECT_EQ(client.responseBody(), c.body);
        EXPECT_EQ(client.received(), c.received);
    }
}

TEST(CHttpClientTimeouts, TheLimitIsPerReadWithinTheOverallDeadline) {
    // 140 bytes, one every 5 ms: longer in all than the 300 ms limit of each read, well inside
    // the exchange's deadline of three times that limit... on a quiet machine. The deadline
    // itself is tested on a clock that the test moves (below).
    const std::string body(100, 'b');
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + body;
    // The head is 40 bytes and the body 100. At 3 ms a byte they take about 420 ms, just over the
    // 400 ms limit of one read, so a change to the length, the step or the limit has to keep that
    // order.
    ScriptedPeer peer({{ReadRequest(), Trickle(answer, 3ms)}});
    CHttpClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.request(peer.url("/"), Quick(400)));
    EXPECT_EQ(client.responseBody(), body);
    // Not a speed check: it shows the exchange outlasted a single read's limit.
    EXPECT_GT(std::chrono::steady_clock::now() - start, 400ms);
}

// A clock that moves a fixed step each time it is read: every read of the client costs time.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(Duration step) : step_(step) {}
    // Moves the time first and returns the new value, so two calls in a row never agree as long as
    // the step is above zero. The member is mutable because the interface makes now() const.
    TimePoint now() const override { return now_ += step_; }
    std::int64_t unixSeconds() const override { return 0; }
    void sleepFor(Duration d) override { now_ += d; }
    bool waitUntil(std::condition_variable&, std::unique_lock<std::mutex>&,
                   TimePoint deadline) override {
        // Jumps straight to the deadline without blocking. The maximum keeps the time from running
        // backwards when the deadline has already passed.
        now_ = std::max(now_, deadline);
        return false;
    }

private:
    Duration step_;
    mutable TimePoint now_{};
};

TEST(CHttpClientTimeouts, APeerThatTricklesBytesMeetsTheOverallDeadline) {
    // One byte per read, each read 1 s after the last: every read is inside the 10 s limit, the
    // whole would take hours. The exchange ends at 3 x 10 s, its status kept.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    std::vector<test::ReadResult> reads{Data(head)};
    // Far more bytes than the deadline lets through, so the script cannot run out first.
    for (int i = 0; i < 5000; ++i)
        reads.push_back(Data("x"));
    FakeConnector fake;
    fake.addStream(reads);
    SteppingClock clock(1s);
    CHttpClient client(fake, clock);
    EXPECT_FALSE(client.request("http://h/", Quick(10000)));
    EXPECT_EQ(client.statusCode(), 200);
    // This is the check that proves the deadline. Without one the script would run dry, and five
    // empty reads would also give a failed request with status 200 and a closed connection. At a
    // step of 1 s, 30 s allow about 30 reads; a client that looks at the clock more often gets
    // fewer bytes, so only an upper bound is tested.
    EXPECT_LT(client.responseBody().size(), 40u);
    EXPECT_FALSE(client.connected());
}

TEST(CHttpClientTimeouts, ConnectToAFullListenerTimesOut) {
    // A listener that never accepts: once its queue is full the kernel drops further SYNs.
    const auto listener = test::BindLoopback();
    ASSERT_GE(listener.fd, 0);
    ASSERT_EQ(::listen(listener.fd, 0), 0);
    const std::string url = listener.url();
    // Connections that got through stay queued (never accepted) and keep the queue full.
    bool timedOut = false;
    // How many connects the kernel lets through is not fixed, so several are tried. One that gets
    // through still fails, as no answer comes within 150 ms, and it leaves a stream in the
    // recorder. Both kinds of failure give -1; only an attempt with no stream shows that the
    // connect itself gave up.
    for (int i = 0; i < 8 && !timedOut; ++i) {
        RecordingConnector recorder;
        CHttpClient client(recorder);
        EXPECT_FALSE(client.request(url, Quick(150)));
        EXPECT_EQ(client.statusCode(), -1);
        timedOut = recorder.streams() == 0;
    }
    ::close(listener.fd);
    EXPECT_TRUE(timedOut);
}

TEST(CHttpClientFailures, RefusedConnect) {
    // Bound but not listening: the connect is refused.
    const auto bound = test::BindLoopback();
    ASSERT_GE(bound.fd, 0);
    CHttpClient client;
    EXPECT_FALSE(client.request(bound.url()));
    EXPECT_EQ(client.statusCode(), -1);
    EXPECT_FALSE(client.connected());
    ::close(bound.fd);
}

TEST(CHttpClientFailures, UnresolvableHost) {
    CHttpClient client;
    // The .invalid domain is reserved and is not given out, so the lookup cannot succeed by
    // chance.
    EXPECT_FALSE(client.request("http://no-such-host.invalid/", Quick(500)));
    EXPECT_EQ(client.statusCode(), -1);
}

TEST(CHttpClientFailures, WriteThatCannotCompleteTimesOut) {
    // The peer never reads: once the socket buffers are full the write waits and gives up.
    ScriptedPeer peer({{Pause(5s)}});
    CHttpClient client;
    // 64 MiB is meant to be far more than the socket buffers on both sides take in; a small body
    // would be accepted by the kernel and the write would not have to wait. The peer's pause of 5
    // s outlasts the 200 ms limit.
    HttpRequestOptions options = Post(std::string(64 << 20, 'w'), "text/plain", std::nullopt);
    options.timeoutMs = 200;
    EXPECT_FALSE(client.request(peer.url("/"), options));
    EXPECT_EQ(client.statusCode(), -1);
    EXPECT_FALSE(client.connected());
}

TEST(CHttpClientFailures, PeerGoneDuringTheWriteFailsWithoutASignal) {
    // SIGPIPE would end the test process; the write must fail instead.
    ScriptedPeer peer({{Close()}});
    CHttpClient client;
    // The body is large so that writing is still going on when the close takes effect. A short one
    // could fit into the send buffer, and the failure would then come from the read instead.
    HttpRequestOptions options = Post(std::string(8 << 20, 'w'), "text/plain", std::nullopt);
    options.timeoutMs = 2000;
    EXPECT_FALSE(client.request(peer.url("/"), options));
    EXPECT_EQ(client.statusCode(), -1);
}

}  // namespace
}  // namespace tvl::service
