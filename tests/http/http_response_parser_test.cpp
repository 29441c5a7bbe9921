/*
 * Feeds literal responses to HttpResponseParser and checks what it makes of them. Each run starts
 * with reset(), passes the bytes to feed() in one or more pieces, and calls endOfStream() where
 * the peer is meant to close; state, status, headers, body and received text are then read back.
 * One table of responses serves two tests, one where the parser keeps the body and one where a
 * sink takes it. The remaining tests cover limits, header rules, connection reuse and repeated use
 * of one parser.
 */
#include "client/service/http/http_response_parser.h"

#include <gtest/gtest.h>

namespace tvl::service {
namespace {

using State = HttpResponseParser::State;

// A status of -1 means that no complete head with a valid status was seen, even if the first line
// did carry a number, as in the row with the unfinished 307.
struct ParseCase {
    const char* label;
    std::string bytes;
    bool closeAtEnd;  // the peer closes after the bytes
    State state;
    int status;
    std::string body;
    std::string received;  // empty: the bytes as sent
};

// Must stay above kCases: both are built at start-up in the order of their definition, and many
// rows join this string to their chunks.
const std::string kChunkedHead =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n";

// The rows fix how the end of a body is found. 204 and 304 end with the head, whatever length they
// state; otherwise chunked coding wins over Content-Length, and with neither of them the body runs
// to the close. Chunk sizes are hexadecimal, so "a" and "B" stand for 10 and 11 bytes, 21 in
// total. Body bytes taken before a failure remain: a chunk of size 2 holding "abc" leaves "ab" and
// fails at the 'c'.
const ParseCase kCases[] = {
    {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, State::Done, 200,
     "hello", ""},
    {"content length, extra bytes kept in received",
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, State::Done, 200, "he", ""},
    {"content length zero", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false,
     State::Done, 404, "", ""},
    {"body shorter than content length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhel", true,
     State::Failed, 200, "hel", ""},
    {"read to the close", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nall of it", true, State::Done, 200,
     "all of it", ""},
    {"read to the close, empty", "HTTP/1.1 200 OK\r\n\r\n", true, State::Done, 200, "", ""},
    {"status 100 dropped",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
     State::Done, 200, "ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
    {"two interim answers",
     "HTTP/1.1 100 A\r\nX: 1\r\n\r\nHTTP/1.1 100 B\r\n\r\nHTTP/1.1 201 C\r\nContent-Length: "
     "0\r\n\r\n",
     false, State::Done, 201, "", "HTTP/1.1 201 C\r\nContent-Length: 0\r\n\r\n"},
    {"chunked with extension and trailer",
     kChunkedHead + "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\nX-Sum: 42\r\n\r\n", false,
     State::Done, 200, "hello world", kChunkedHead + "hello world"},
    {"chunked, hex sizes in both cases",
     kChunkedHead + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n", false, State::Done, 200,
     "0123456789abcdefghijk", kChunkedHead + "0123456789abcdefghijk"},
    {"chunked, empty body", kChunkedHead + "0\r\n\r\n", false, State::Done, 200, "", kChunkedHead},
    {"chunked coding named in capitals",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false,
     State::Done, 200, "abc", "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\nabc"},
    {"chunked wins over content length",
     "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: "
     "chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
     false, State::Done, 200, "abc",
     "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\nabc"},
    {"chunked cut short", kChunkedHead + "5\r\nhel", true, State::Failed, 200, "hel", ""},
    {"chunk size not hex", kChunkedHead + "zz\r\nhello\r\n0\r\n\r\n", false, State::Failed, 200, "",
     ""},
    {"chunk data not ended by CR LF", kChunkedHead + "2\r\nabc\r\n0\r\n\r\n", false, State::Failed,
     200, "ab", ""},
    {"chunk size beyond any body", kChunkedHead + "1000000000000000\r\nabc", true, State::Failed,
     200, "", ""},
    {"head never completes", "HTTP/1.0 307 Temporary Redirect\r\nLocation: http://gw/login?x=1\r\n",
     true, State::Failed, -1, "", ""},
    {"no status number", "HTTP/1.1 OK\r\n\r\n", false, State::Failed, -1, "", ""},
    {"no blank on the first line", "HTTP/1.1\r\n\r\n", false, State::Failed, -1, "", ""},
    {"status after a run of blanks", "HTTP/1.1 \t 302\r\nContent-Length: 0\r\n\r\n", false,
     State::Done, 302, "", ""},
    {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", false, State::Done, 204, "", ""},
    {"304 has no body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false,
     State::Done, 304, "", ""},
    {"nothing at all", "", true, State::Failed, -1, "", ""},
};

// Holds copies of the texts, since the parser they come from ends with RunCase.
struct Outcome {
    State state;
    int status;
    std::string body;
    std::string received;
};

// Feeds the bytes in pieces of pieceSize, which must not be 0 or the loop would not advance;
// substr shortens the last piece. Feeding goes on after the response is Done. With pieces of 1 and
// a length of 2, "llo" arrives after "he" is complete, and the table expects those bytes in
// received() but not in body().
Outcome RunCase(const ParseCase& c, std::size_t pieceSize) {
    HttpResponseParser p;
    p.reset();
    for (std::size_t i = 0; i < c.bytes.size(); i += pieceSize) {
        p.feed(std::string_view(c.bytes).substr(i, pieceSize));
    }
    if (c.closeAtEnd)
        p.endOfStream();
    return {p.state(), p.statusCode(), std::string(p.body()), std::string(p.received())};
}

TEST(HttpResponseParser, TableWholeAndInEveryPieceSize) {
    for (const auto& c : kCases) {
        const std::string expectedReceived = c.received.empty() ? c.bytes : c.received;
        // The first size exceeds the input, so everything arrives in one call. The small sizes cut
        // through line ends, chunk sizes and trailer lines, so the parser has to carry its place
        // from one call to the next.
        for (std::size_t piece :
             {c.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
            Outcome o = RunCase(c, piece);
            EXPECT_EQ(o.state, c.state);
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.body, c.body);
            // After a failure inside the body the received text is not compared, and the table
            // gives no value for it.
            if (c.state == State::Done || c.status == -1) {
                EXPECT_EQ(o.received, expectedReceived);
            }
        }
    }
}

// With a sink, a success answer's body reaches the sink in order (whatever the pieces) and is
// not kept; other answers keep their body as before. Same table, same states.
TEST(HttpResponseParser, SinkGetsTheBodyOfSuccessAnswersWholeAndInEveryPieceSize) {
    for (const auto& c : kCases) {
        for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
            HttpResponseParser p;
            std::string sunk;
            // The sink is set before reset() and still has to work afterwards, so reset() must not
            // clear it. Returning true lets the parser go on.
            p.setBodySink([&](std::string_view b) {
                sunk.append(b);
                return true;
            });
            p.reset();
            for (std::size_t i = 0; i < c.bytes.size(); i += piece) {
                p.feed(std::string_view(c.bytes).substr(i, piece));
            }
            if (c.closeAtEnd)
                p.endOfStream();
            EXPECT_EQ(p.state(), c.state);
            EXPECT_EQ(p.statusCode(), c.status);
            const bool success = c.status >= 200 && c.status <= 299;
            // Bytes reach the sink before the outcome is known: a response that states 9 bytes and
            // closes after "hel" has delivered "hel" although it ends as Failed. A user of the
            // sink must therefore check the final state.
            EXPECT_EQ(sunk, success ? c.body : "");
            EXPECT_EQ(std::string(p.body()), success ? "" : c.body);
        }
    }
}

TEST(HttpResponseParser, SinkKeepsTheBufferSmallAndItsRefusalFails) {
    // Each chunk is hexadecimal 1000, or 4096 bytes, and 200 of them make the 819200 bytes
    // expected below. With its size line and line ends a chunk takes 4104 bytes, so the feeds of
    // 4096 cut it at a different place each time.
    std::string chunks;
    for (int i = 0; i < 200; ++i)
        chunks += "1000\r\n" + std::string(4096, static_cast<char>('a' + i % 26)) + "\r\n";
    for (const std::string& head :
         {kChunkedHead, std::string("HTTP/1.1 200 OK\r\nContent-Length: 819200\r\n\r\n")}) {
        const bool chunked = head == kChunkedHead;
        const std::string body = chunked ? chunks + "0\r\n\r\n" : std::string(819200, 'z');
        HttpResponseParser p;
        std::size_t sunk = 0;
        std::size_t largest = 0;
        p.setBodySink([&](std::string_view b) {
            sunk += b.size();
            return true;
        });
        p.reset();
        p.feed(head);
        for (std::size_t i = 0; i < body.size(); i += 4096) {
            p.feed(std::string_view(body).substr(i, 4096));
            largest = std::max(largest, p.received().size());
        }
        EXPECT_EQ(p.state(), State::Done);
        EXPECT_EQ(sunk, 819200u);
        // The bound leaves room for about two pieces beside the head, however long the body is. A
        // parser that kept the body would pass it at the third piece.
        EXPECT_LT(largest, head.size() + 2 * 4096 + 16);
    }
    HttpResponseParser refusing;
    refusing.setBodySink([](std::string_view) { return false; });
    refusing.reset();
    // Just 3 of the 5 bytes have come, so without the refusal the state would still be Body.
    refusing.feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel");
    EXPECT_EQ(refusing.state(), State::Failed);
}

TEST(HttpResponseParser, ReadSizeIs2048ForTheHeadAnd4096ForTheBody) {
    HttpResponseParser p;
    p.reset();
    EXPECT_EQ(p.readSize(), 2048u);
    // The field line is complete, but the empty line that ends the head is not there yet, so the
    // smaller read size still applies.
    p.feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n");
    EXPECT_EQ(p.readSize(), 2048u);
    p.feed("\r\nabc");
    EXPECT_EQ(p.state(), State::Body);
    EXPECT_EQ(p.readSize(), 4096u);
}

// One response gathers the rules for fields. Repeated names are joined with a comma, blanks around
// a value are trimmed, and folded lines are joined by one space. A line without a colon is
// skipped. A value of 1023 characters is kept, while one of 1024 or a name of 1024 is dropped
// without failing the response.
TEST(HttpResponseParser, HeaderFields) {
    HttpResponseParser p;
    p.reset();
    p.feed(
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: a=1\r\n"
        "X-Long: " +
        std::string(2000, 'v') +
        "\r\n"
        "Content-Type:   text/plain  \r\n"
        "set-cookie: b=2\r\n"
        "X-Folded: one\r\n"
        "  two\r\n"
        "\tthree\r\n"
        "no colon here\r\n"
        "X-Empty:\r\n" +
        std::string(1024, 'N') +
        ": long name\r\n"
        "X-Limit: " +
        std::string(1023, 'w') +
        "\r\n"
        "X-Over: " +
        std::string(1024, 'w') +
        "\r\n"
        "Content-Length: 0\r\n\r\n");
    // The response is Done just after its head, which shows that the Content-Length on the last
    // line still counts after the dropped fields.
    ASSERT_EQ(p.state(), State::Done);
    EXPECT_EQ(p.headers().get("SET-COOKIE"), "a=1,b=2");
    EXPECT_EQ(p.headers().get("x-long"), std::nullopt);
    EXPECT_EQ(p.headers().get("content-type"), "text/plain");
    EXPECT_EQ(p.headers().get("X-Folded"), "one two three");
    // An empty value is present as "", unlike a dropped field, which gives nullopt.
    EXPECT_EQ(p.headers().get("X-Empty"), "");
    EXPECT_EQ(p.headers().get(std::string(1024, 'N')), std::nullopt);
    EXPECT_EQ(p.headers().get("X-Limit"), std::string(1023, 'w'));
    EXPECT_EQ(p.headers().get("X-Over"), std::nullopt);
    EXPECT_EQ(p.headers().get("Content-Length"), "0");
}

// The Trailer field is read as a comma-separated list without regard to case, so "x-more" admits
// "X-More". A field it doesn't name is skipped and the response still completes.
TEST(HttpResponseParser, OnlyAnnouncedTrailerFieldsAreKept) {
    HttpResponseParser p;
    p.reset();
    p.feed(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum, x-more\r\n\r\n"
        "3\r\nabc\r\n0\r\nX-Sum: 1\r\nX-Hidden: 2\r\nX-More: 3\r\n\r\n");
    ASSERT_EQ(p.state(), State::Done);
    EXPECT_EQ(p.headers().get("X-Sum"), "1");
    EXPECT_EQ(p.headers().get("X-More"), "3");
    EXPECT_EQ(p.headers().get("X-Hidden"), std::nullopt);
    EXPECT_EQ(p.body(), "abc");
}

// "close" is looked for as one entry of the Connection list, in either case; the same word in
// another field has no effect.
TEST(HttpResponseParser, ConnectionClose) {
    const std::pair<const char*, bool> cases[] = {
        {"Connection: close", true},       {"Connection: CLOSE", true},
        {"Connection: keep-alive", false}, {"Connection: Upgrade, close", true},
        {"X-Other: close", false},
    };
    for (const auto& [field, close] : cases) {
        HttpResponseParser p;
        p.reset();
        p.feed(std::string("HTTP/1.1 200 OK\r\n") + field + "\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(p.connectionClose(), close) << field;
    }
}

TEST(HttpResponseParser, ConnectionReusable) {
    struct Case {
        const char* label;
        std::string response;
        bool ended;  // the peer closed after the bytes
        bool reusable;
    };
    const Case cases[] = {
        {"HTTP/1.1 with a length", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na", false, true},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", false, true},
        {"no body (304)", "HTTP/1.1 304 Not Modified\r\n\r\n", false, true},
        {"read to the close", "HTTP/1.1 200 OK\r\n\r\nabc", true, false},
        {"Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
         false, false},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", false, false},
        {"HTTP/1.0 keep-alive",
         "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", false, true},
        {"incomplete", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", false, false},
        {"failed", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", true, false},
    };
    for (const auto& c : cases) {
        HttpResponseParser p;
        p.reset();
        p.feed(c.response);
        if (c.ended)
            p.endOfStream();
        EXPECT_EQ(p.connectionReusable(), c.reusable) << c.label;
    }
}

TEST(HttpResponseParser, FieldLinesPastTheirCapFailTheHead) {
    std::string head = "HTTP/1.1 204 No Content\r\n";
    // The lines share one name, so the cap counts lines and not distinct fields. Exactly
    // kMaxFieldLines of them pass, and one more fails.
    for (std::size_t i = 0; i < HttpResponseParser::kMaxFieldLines; ++i)
        head += "X: v\r\n";
    HttpResponseParser within;
    within.reset();
    within.feed(head + "\r\n");
    EXPECT_EQ(within.state(), State::Done);
    HttpResponseParser over;
    over.reset();
    over.feed(head + "Y: w\r\n\r\n");
    EXPECT_EQ(over.state(), State::Failed);
    // The status line had been read before the cap was passed, so the status stays 204 and is not
    // -1.
    EXPECT_EQ(over.statusCode(), 204);
}

TEST(HttpResponseParser, AnnouncedLengthIsNeverAllocatedUpFront) {
    HttpResponseParser p;
    p.reset();
    // This length is the largest unsigned 64-bit number. It is accepted as stated, and the buffer
    // has to follow the bytes that really arrive; reserving it at once could not succeed. The
    // close after 3 bytes then makes the response fail.
    p.feed("HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nabc");
    EXPECT_EQ(p.state(), State::Body);
    EXPECT_EQ(p.body(), "abc");
    p.endOfStream();
    EXPECT_EQ(p.state(), State::Failed);
    EXPECT_EQ(p.statusCode(), 200);
}

TEST(HttpResponseParser, HeadRequestAnswerHasNoBody) {
    HttpResponseParser p;
    // The answer to a HEAD request states the length of a body that is not sent. Without this flag
    // the parser would wait for 100 bytes that never come.
    p.reset(/*bodyless=*/true);
    p.feed("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    EXPECT_EQ(p.state(), State::Done);
    EXPECT_EQ(p.body(), "");
}

// One parser serves several responses in turn, so reset() has to bring back the starting values,
// -1 for the status and Head for the state. A leftover header such as X-A would otherwise seem to
// belong to the next response.
TEST(HttpResponseParser, ResetClearsThePreviousResponse) {
    HttpResponseParser p;
    p.reset();
    p.feed("HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 1\r\n\r\nz");
    ASSERT_EQ(p.state(), State::Done);
    p.reset();
    EXPECT_EQ(p.statusCode(), -1);
    EXPECT_EQ(p.received(), "");
    EXPECT_EQ(p.body(), "");
    EXPECT_EQ(p.headers().get("X-A"), std::nullopt);
    EXPECT_EQ(p.state(), State::Head);
}

TEST(HttpResponseParser, LargeBodyGrowsTheBuffer) {
    HttpResponseParser p;
    p.reset();
    const std::string body(1 << 20, 'b');
    p.feed("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    // Without a sink the parser keeps the whole body: 1048576 bytes arrive in 256 pieces and must
    // come back as one unbroken text, however often the buffer had to grow.
    for (std::size_t i = 0; i < body.size(); i += 4096)
        p.feed(std::string_view(body).substr(i, 4096));
    ASSERT_EQ(p.state(), State::Done);
    EXPECT_EQ(p.body(), body);
}

}  // namespace
}  // namespace tvl::service
