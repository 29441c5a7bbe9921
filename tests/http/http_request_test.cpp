/*
 * Checks how a request is put into text, without opening a connection. A raw URL is escaped, split
 * into host, port, path and query, and then written into the request head together with the
 * options; a redirect's Location is resolved against such a split URL and gives a new URL string.
 * Most rules are held in tables whose label names the failing row. The heads are compared as whole
 * strings, so a change in field order or line ends fails too.
 */
#include "client/service/http/http_request.h"

#include <gtest/gtest.h>

#include "client/service/http/http_client.h"

namespace tvl::service {
namespace {

struct EscapeCase {
    const char* label;
    std::string url;
    std::string expected;
};

// Escaping covers everything up to the first '?' or '#', the host included, so "u@[::1]" becomes
// "u%40%5b::1%5d". A '%' passes through unchanged, which keeps an already escaped "%41" from
// becoming "%2541".
TEST(EscapeUrl, Table) {
    const EscapeCase cases[] = {
        {"safe set kept", "http://h:80/a-b_c.d~e!f'(g)*h/%41", "http://h:80/a-b_c.d~e!f'(g)*h/%41"},
        {"space and unsafe bytes", "http://h/a b\"<>\\^`{|}",
         "http://h/a%20b%22%3c%3e%5c%5e%60%7b%7c%7d"},
        {"UTF-8 bytes one by one, lowercase hex", "http://h/\xe4\xb8\xad", "http://h/%e4%b8%ad"},
        {"query left alone", "http://h/a b?x=a b&y=\xe4", "http://h/a%20b?x=a b&y=\xe4"},
        {"fragment left alone", "http://h/p#a b?c", "http://h/p#a b?c"},
        {"control bytes", std::string("http://h/\r\n\x01", 12), "http://h/%0d%0a%01"},
        {"NUL byte", std::string("http://h/a\0b", 12), "http://h/a%00b"},
        {"at sign and brackets", "http://u@[::1]/", "http://u%40%5b::1%5d/"},
        {"plus, comma, semicolon, equals", "http://h/a+b,c;d=e", "http://h/a%2bb%2cc%3bd%3de"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeUrl(c.url), c.expected) << c.label;
    }
}

// For rows with ok set to false the last four fields are fillers that are not compared.
struct PrepareCase {
    const char* label;
    std::string url;
    std::uint16_t defaultPort;
    bool ok;
    std::string host;
    std::uint16_t port;
    std::string path;
    std::string query;
};

// The query keeps its leading '?', while the fragment is dropped along with any '?' inside it.
// Ports run from 1 to 65535, and "8o" is refused as a whole instead of being read as 8. Since the
// query is not escaped, a CR LF in it would end the request line early, so such a URL is refused.
TEST(PrepareHttpUrl, Table) {
    const PrepareCase cases[] = {
        {"plain", "http://h/", 80, true, "h", 80, "/", ""},
        {"empty path becomes /", "http://h", 80, true, "h", 80, "/", ""},
        {"empty path with query", "http://h?x=1", 80, true, "h", 80, "/", "?x=1"},
        {"explicit port wins", "http://config.example:9527/api", 80, true, "config.example", 9527,
         "/api", ""},
        {"default port from options", "http://h/p", 8080, true, "h", 8080, "/p", ""},
        {"empty port text keeps default", "http://h:/p", 81, true, "h", 81, "/p", ""},
        {"query and fragment", "http://h/a/b?x=1&y=2#frag", 80, true, "h", 80, "/a/b", "?x=1&y=2"},
        {"fragment only", "http://h/a#f?x", 80, true, "h", 80, "/a", ""},
        {"scheme in capitals", "HTTP://h/", 80, true, "h", 80, "/", ""},
        {"escaped path", "http://h/a b", 80, true, "h", 80, "/a%20b", ""},
        {"empty", "", 80, false, "", 0, "", ""},
        {"https", "https://h/", 80, false, "", 0, "", ""},
        {"ftp", "ftp://h/", 80, false, "", 0, "", ""},
        {"no scheme", "h/path", 80, false, "", 0, "", ""},
        {"no slashes", "http:h/", 80, false, "", 0, "", ""},
        {"empty host", "http:///p", 80, false, "", 0, "", ""},
        {"only the scheme", "http://", 80, false, "", 0, "", ""},
        {"empty host with port", "http://:80/", 80, false, "", 0, "", ""},
        {"port not a number", "http://h:8o/", 80, false, "", 0, "", ""},
        {"port too big", "http://h:65536/", 80, false, "", 0, "", ""},
        {"port zero", "http://h:0/", 80, false, "", 0, "", ""},
        {"CR LF in the query", "http://h/?a\r\nX-Evil: 1", 80, false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        auto t = PrepareHttpUrl(c.url, c.defaultPort);
        // A wrong verdict ends the test here, so the checks below never read an empty result.
        ASSERT_EQ(t.has_value(), c.ok) << c.label;
        if (!t)
            continue;
        EXPECT_EQ(t->host, c.host) << c.label;
        EXPECT_EQ(t->port, c.port) << c.label;
        EXPECT_EQ(t->path, c.path) << c.label;
        EXPECT_EQ(t->query, c.query) << c.label;
    }
}

TEST(PrepareHttpUrl, LengthLimitCountsTheEscapedUrl) {
    const std::string prefix = "http://h/";
    // The letter 'a' needs no escaping, so this URL has exactly kMaxUrlLength characters, the
    // longest accepted; one more is refused.
    std::string exact = prefix + std::string(kMaxUrlLength - prefix.size(), 'a');
    EXPECT_TRUE(PrepareHttpUrl(exact, 80));
    EXPECT_FALSE(PrepareHttpUrl(exact + "a", 80));
    // 700 spaces are 700 characters before escaping and 2100 after.
    std::string spaces = prefix + std::string(700, ' ');
    // The raw URL has 709 characters and must lie under the limit, or its refusal would say
    // nothing about escaping.
    ASSERT_LT(spaces.size(), kMaxUrlLength);
    EXPECT_FALSE(PrepareHttpUrl(spaces, 80));
    // The query is counted too, although it is not escaped.
    EXPECT_FALSE(PrepareHttpUrl(prefix + "?" + std::string(kMaxUrlLength, 'q'), 80));
}

struct LocationCase {
    const char* label;
    std::string current;
    std::string location;
    std::string expected;
};

// An absolute location is returned as it is, even with a scheme that PrepareHttpUrl refuses. A
// relative one replaces what follows the last '/' of the path and drops the old query:
// "/dir/page?q=1" with "next" gives "/dir/next". The ".." segments are not folded.
TEST(ResolveLocation, Table) {
    const LocationCase cases[] = {
        {"absolute", "http://a:81/x/y", "http://b:82/z?q", "http://b:82/z?q"},
        {"absolute other scheme stays as it is", "http://a/x", "https://b/", "https://b/"},
        {"root-relative replaces path and query", "http://a:81/x/y?q=1", "/n?m=2",
         "http://a:81/n?m=2"},
        {"relative replaces the last segment", "http://a/dir/page?q=1", "next",
         "http://a/dir/next"},
        {"relative from the root", "http://a/", "next?z", "http://a/next?z"},
        {"relative with dots kept", "http://a/d/e/f", "../g", "http://a/d/e/../g"},
        {"port kept when the URL had one", "http://a:9527/d/f", "g", "http://a:9527/d/g"},
    };
    for (const auto& c : cases) {
        auto current = PrepareHttpUrl(c.current, 80);
        ASSERT_TRUE(current) << c.label;
        EXPECT_EQ(ResolveLocation(*current, c.location), c.expected) << c.label;
    }
}

// Holds the complete line with its CR LF, because the head takes userAgentLine over as it stands.
const std::string kUa = "User-Agent: tvl-http-test/1.0\r\n";

TEST(BuildRequestHead, GetCarriesOnlyHostAndUserAgent) {
    auto t = PrepareHttpUrl("http://h:9527/a?b=c#d", 80);
    ASSERT_TRUE(t);
    HttpRequestOptions o;
    o.userAgentLine = kUa;
    // The Host line carries no port although the URL names 9527, and the fragment "#d" is not
    // sent.
    EXPECT_EQ(BuildRequestHead(*t, o), "GET /a?b=c HTTP/1.1\r\nHost: h\r\n" + kUa + "\r\n");
}

TEST(BuildRequestHead, NoUserAgentLineUnlessTheCallerSetsOne) {
    auto t = PrepareHttpUrl("http://h/", 80);
    ASSERT_TRUE(t);
    EXPECT_EQ(BuildRequestHead(*t, HttpRequestOptions{}), "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
}

TEST(BuildRequestHead, PostFieldsInOrder) {
    auto t = PrepareHttpUrl("http://h/api", 80);
    ASSERT_TRUE(t);
    HttpRequestOptions o;
    o.method = "POST";
    o.body = std::string(5000, 'x');
    o.contentType = "application/x-www-form-urlencoded";
    // Each extra header brings its own CR LF; without the last one, the Host line would run into
    // it.
    o.extraHeaders = "X-CLIENT-ID: 7\r\nX-Proxy-Node: n\r\n";
    o.userAgentLine = kUa;
    // The head states the length of the body, 5000, but does not contain the body itself.
    EXPECT_EQ(BuildRequestHead(*t, o),
              "POST /api HTTP/1.1\r\nContent-Length: 5000\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "X-CLIENT-ID: 7\r\nX-Proxy-Node: n\r\nHost: h\r\n" +
                  kUa + "\r\n");
}

TEST(BuildRequestHead, EmptyBodyAndEmptyContentTypeAreLeftOut) {
    auto t = PrepareHttpUrl("http://h/", 80);
    ASSERT_TRUE(t);
    HttpRequestOptions o;
    o.method = "POST";
    // An empty body counts as none, so even a POST goes out without "Content-Length: 0".
    o.body = "";
    o.contentType = "";
    o.userAgentLine = kUa;
    EXPECT_EQ(BuildRequestHead(*t, o), "POST / HTTP/1.1\r\nHost: h\r\n" + kUa + "\r\n");
}

}  // namespace
}  // namespace tvl::service
