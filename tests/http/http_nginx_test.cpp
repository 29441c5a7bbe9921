// The transport against a real server: a private nginx on loopback.
#include <gtest/gtest.h>

#include "client/service/http/http_client.h"
#include "tests/http/local_nginx.h"

namespace tvl::service {
namespace {

using test::LocalNginx;

// Fills the string with letters whose order depends on the position, so lost or swapped bytes show
// up in a comparison. The i / 91 term shifts the run every 91 bytes: index 0 gives 'a', index 1
// gives 'h', and index 91 gives 'o' where i * 7 alone would give 'n'.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 91) % 26);
    return s;
}

// One server serves the whole suite: gtest calls the static set-up once before the first test and
// the static tear-down once after the last. SetUp runs before each test and keeps its body from
// running when there is no server to talk to.
class NginxInterop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (LocalNginx::Executable().empty())
            return;
        // release() hands ownership to the raw static pointer, which TearDownTestSuite deletes.
        // nginx inherits add_header from the outer level only where a location sets none itself,
        // so /greeting.html has to repeat X-Connection. sub_filter changes the body on the fly,
        // which makes nginx drop Content-Length and send chunks.
        nginx_ = LocalNginx::Start({{"small.txt", Pattern(1024)},
                                    {"large.bin", Pattern(3 << 20)},
                                    {"greeting.html", "hello chunked world\n"}},
                                   // Every answer names its connection, so the tests see reuse.
                                   "    add_header X-Connection $connection always;\n"
                                   "    location = /moved { return 302 /small.txt; }\n"
                                   "    location = /away { return 302 http://127.0.0.1:1/never; }\n"
                                   "    location = /form { return 200 \"posted\"; }\n"
                                   "    location = /greeting.html {\n"
                                   "      sub_filter 'world' 'there'; sub_filter_once off;\n"
                                   "      add_header X-Connection $connection always;\n"
                                   "      add_header Trailer X-Trail; add_trailer X-Trail yes;\n"
                                   "    }\n")
                     .release();
    }
    static void TearDownTestSuite() {
        delete nginx_;
        nginx_ = nullptr;
    }
    void SetUp() override {
        if (LocalNginx::Executable().empty())
            GTEST_SKIP() << "nginx is not installed";
        // A missing nginx skips the test, but an installed one that fails to start is a failure,
        // so a broken configuration can't pass unnoticed.
        ASSERT_NE(nginx_, nullptr) << "nginx did not start";
    }

    static LocalNginx* nginx_;
};

LocalNginx* NginxInterop::nginx_ = nullptr;

TEST_F(NginxInterop, StaticFile) {
    CHttpClient client;
    ASSERT_TRUE(client.request(nginx_->url("/small.txt")));
    EXPECT_EQ(client.statusCode(), 200);
    EXPECT_EQ(client.responseBody(), Pattern(1024));
    // The name is given in lowercase while nginx sends Content-Length, so this also covers lookup
    // without regard to case.
    EXPECT_EQ(client.header("content-length"), "1024");
    EXPECT_EQ(client.received().substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(client.connected());
}

TEST_F(NginxInterop, LargeFile) {
    CHttpClient client;
    ASSERT_TRUE(client.request(nginx_->url("/large.bin")));
    EXPECT_EQ(client.responseBody().size(), std::size_t{3} << 20);
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print two bodies of 3 MiB.
    EXPECT_TRUE(client.responseBody() == Pattern(3 << 20));
}

TEST_F(NginxInterop, RedirectIsFollowedOnTheSameConnection) {
    CHttpClient client;
    ASSERT_TRUE(client.request(nginx_->url("/small.txt")));
    const auto connection = client.header("X-Connection");
    // Without this check, two absent headers would compare equal at the end and the test would
    // pass without proving reuse.
    ASSERT_TRUE(connection);
    ASSERT_TRUE(client.request(nginx_->url("/moved")));
    EXPECT_EQ(client.statusCode(), 200);
    EXPECT_EQ(client.responseBody(), Pattern(1024));
    EXPECT_EQ(client.header("X-Connection"), connection);
}

TEST_F(NginxInterop, RedirectNotFollowed) {
    CHttpClient client;
    HttpRequestOptions options;
    options.followRedirects = false;
    // An unfollowed redirect counts as a failed request, yet its status, headers and body stay
    // readable.
    EXPECT_FALSE(client.request(nginx_->url("/moved"), options));
    EXPECT_EQ(client.statusCode(), 302);
    // The configuration names just a path; nginx expands it to an absolute URL with host and port.
    EXPECT_EQ(client.header("Location"), nginx_->url("/small.txt"));
    EXPECT_NE(client.responseBody().find("302 Found"), std::string_view::npos);
}

TEST_F(NginxInterop, RedirectToAClosedPortFails) {
    CHttpClient client;
    EXPECT_FALSE(client.request(nginx_->url("/away")));
    // The 302 did arrive, but its status must not remain once the second hop fails.
    EXPECT_EQ(client.statusCode(), -1);
}

TEST_F(NginxInterop, NotFound) {
    CHttpClient client;
    EXPECT_FALSE(client.request(nginx_->url("/missing")));
    EXPECT_EQ(client.statusCode(), 404);
    EXPECT_NE(client.responseBody().find("404 Not Found"), std::string_view::npos);
    // After this 404 the client is no longer connected, unlike after the 200 in StaticFile.
    EXPECT_FALSE(client.connected());
}

TEST_F(NginxInterop, ChunkedAnswerWithTrailer) {
    CHttpClient client;
    ASSERT_TRUE(client.request(nginx_->url("/greeting.html")));
    EXPECT_EQ(client.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(client.responseBody(), "hello chunked there\n");
    EXPECT_EQ(client.header("X-Trail"), "yes");
    // The decoded body stands in place of the chunks.
    const auto received = client.received();
    // 24 is the 4 bytes that end the head plus the 20 bytes of the decoded body.
    EXPECT_EQ(received.substr(received.size() - 24), "\r\n\r\nhello chunked there\n");
}

TEST_F(NginxInterop, KeptAliveAcrossMethods) {
    CHttpClient client;
    ASSERT_TRUE(client.request(nginx_->url("/greeting.html")));
    const auto connection = client.header("X-Connection");
    ASSERT_TRUE(connection);
    HttpRequestOptions post;
    post.method = "POST";
    post.body = Pattern(5000);
    post.contentType = "application/x-www-form-urlencoded";
    post.extraHeaders = "X-CLIENT-ID: 1\r\n";
    ASSERT_TRUE(client.request(nginx_->url("/form"), post));
    EXPECT_EQ(client.responseBody(), "posted");
    ASSERT_TRUE(client.request(nginx_->url("/small.txt")));
    EXPECT_EQ(client.responseBody(), Pattern(1024));
    // The number matches just when the chunked answer, the POST and the last GET shared one
    // connection. For that the chunked answer must be read through its trailer, or the rest would
    // be taken for the start of the next answer.
    EXPECT_EQ(client.header("X-Connection"), connection);
}

}  // namespace
}  // namespace tvl::service
