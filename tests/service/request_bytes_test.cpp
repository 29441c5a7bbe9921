// The exact bytes of representative requests: each header block, plain and sealed bodies, GET
// and POST, and the URL forming of every kind of host.
#include <gtest/gtest.h>

#include <string>

#include "client/service/account.h"
#include "client/service/crypto/crypto.h"
#include "client/service/node_config.h"
#include "tests/service/service_fixture.h"

namespace tvl::service::testing {
namespace {

using test::Answer;
using test::Ok;
using test::ScriptedPeer;

constexpr const char* kClientIdLine =
    "X-CLIENT-ID: 1717999999000-0123456789ABCDEF0123456789ABCDEF\r\n";
constexpr const char* kFormType =
    "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";
constexpr const char* kAccountOk = R"({"success":true,"status":200,"data":{"id":"v-1","uid":88}})";

// Compares whole requests as the peer received them. Expected texts are put together from small
// helpers so that each test shows the order of its lines, which is what distinguishes the header
// blocks.
class RequestBytes : public ServiceTest {
protected:
    // The tail every request head ends with: Host (bare name), User-Agent, empty line.
    static std::string Tail() { return "Host: 127.0.0.1\r\n" + UserAgent() + "\r\n"; }
    static std::string Length(std::size_t n) {
        return "Content-Length: " + std::to_string(n) + "\r\n";
    }
    // Works the token out from fixed values instead of reading them from the context. Tests that
    // use it call GiveSession first, and the values here must stay equal to the ones it stores.
    // The length is given because the secret contains a zero byte.
    std::string Token() const {
        return MakeApiTokenFrom("tavrinlink", 4711, kNow * 1000, 32, "sid-4711",
                                std::string("secret\x00\x01key", 10));
    }
    static std::string OnlyRequest(const ScriptedPeer& peer) {
        const auto requests = peer.requests();
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The next
        // line therefore has to cope with an empty list itself.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : requests.front().bytes;
    }
};

TEST_F(RequestBytes, BlockAWithPlainBodyCarriesTheNonceAsClientId) {
    ScriptedPeer peer({Answer(Ok(kAccountOk))});
    ctx().userName = "13800000000";
    EXPECT_TRUE(RequestSignupCode(ctx(), EnvFor(peer)).ok);
    // Length(25) is the plain form below: "mobile=" with 11 digits makes 18, and "&type=1" adds 7.
    // The client id line carries the clock's milliseconds, kNow * 1000, in place of the stored
    // client id.
    EXPECT_EQ(OnlyRequest(peer), "POST /v2/api/user/valid HTTP/1.1\r\n" + Length(25) + kFormType +
                                     "X-CLIENT-ID: 1718000000000\r\nX-Proxy-Node: node-a\r\n" +
                                     Tail() + "mobile=13800000000&type=1");
}

TEST_F(RequestBytes, BlockBWithPlainBody) {
    ScriptedPeer peer({Answer(Ok(kAccountOk))});
    ctx().userName = "13800000000";
    EXPECT_TRUE(RequestResetCode(ctx(), EnvFor(peer)).ok);
    // Same address as the sign-up code. The requests differ in "type=2" and in the client id line,
    // which now holds the stored id.
    EXPECT_EQ(OnlyRequest(peer), "POST /v2/api/user/valid HTTP/1.1\r\n" + Length(25) + kFormType +
                                     kClientIdLine + "X-Proxy-Node: node-a\r\n" + Tail() +
                                     "mobile=13800000000&type=2");
}

// A sealed body changes with each call because its key is new, so it cannot be compared as bytes.
// The head is compared exactly, and the body is opened and its plain text checked.
TEST_F(RequestBytes, BlockBWithSealedBody) {
    ScriptedPeer peer({Answer(Ok(kAccountOk))});
    ctx().password = "new-pass";
    ctx().verifyId = "v-9";
    ctx().verifyCode = "123456";
    ctx().uid = 88;
    EXPECT_TRUE(ResetPassword(ctx(), EnvFor(peer)).ok);
    const std::string request = OnlyRequest(peer);
    const std::string_view body = test::BodyOf(request);
    // Content-Length has to count the sealed body as sent, not the form text inside it.
    EXPECT_EQ(test::HeadOf(request), "POST /v2/api/user/reset HTTP/1.1\r\n" + Length(body.size()) +
                                         kFormType + kClientIdLine + "X-Proxy-Node: node-a\r\n" +
                                         Tail());
    const OpenedBody opened = OpenBody(request);
    EXPECT_EQ(opened.plaintext, "password=new-pass&id=v-9&code=123456&uid=88");
    EXPECT_EQ(opened.keyText.size(), 24u);
}

// Adds the signature to a sealed body. The Authorization line stands between the client id and the
// proxy node here, while block D puts it last.
TEST_F(RequestBytes, BlockCWithSealedBodyIsSigned) {
    ScriptedPeer peer({Answer(Ok(kAccountOk))});
    GiveSession();
    ctx().oldPassword = "old-1";
    ctx().newPassword = "new-2";
    EXPECT_TRUE(ChangePassword(ctx(), EnvFor(peer)).ok);
    const std::string request = OnlyRequest(peer);
    EXPECT_EQ(test::HeadOf(request), "POST /v2/api/user/passwd HTTP/1.1\r\n" +
                                         Length(test::BodyOf(request).size()) + kFormType +
                                         kClientIdLine + "Authorization: APIV3 " + Token() +
                                         "\r\nX-Proxy-Node: node-a\r\n" + Tail());
    // The old password is sent as "password" and the new one as "n"; swapping them would still
    // give a well-formed request, so the names are pinned here.
    EXPECT_EQ(OpenBody(request).plaintext, "password=old-1&n=new-2");
}

TEST_F(RequestBytes, BlockFGetWithoutBody) {
    ScriptedPeer peer({Answer(Ok(R"({"status":200})"))});
    GiveSession();
    // Status 200 with no further data does not count as being online. The call returns false
    // although the request itself went out as expected.
    EXPECT_FALSE(CheckOnline(ctx(), EnvFor(peer)));
    EXPECT_EQ(OnlyRequest(peer), "GET /v2/api/user/online HTTP/1.1\r\nX-Proxy-Node:node-a\r\n" +
                                     std::string(kClientIdLine) + "Authorization: APIV3 " +
                                     Token() + "\r\n" + Tail());
}

// The colon is followed directly by the line end, with no space. The address says isFirst=1
// because no earlier report has been made with this settings file.
TEST_F(RequestBytes, BlockEWithEmptyProxyNodeEndsTheLineAtOnce) {
    ScriptedPeer peer({Answer(Ok("ok"))});
    ctx().proxyNode = "";
    ReportAppStart(ctx(), EnvFor(peer));
    EXPECT_EQ(OnlyRequest(peer), "GET /report/appstart?isFirst=1 HTTP/1.1\r\nX-Proxy-Node:\r\n" +
                                     std::string(kClientIdLine) + Tail());
}

// Drives the request by its catalogue id, without a dedicated function around it. The row alone
// supplies the method, the address and the header block.
TEST_F(RequestBytes, BlockDFromTheGenericCall) {
    ScriptedPeer peer({Answer(Ok(R"({"status":200})"))});
    GiveSession();
    ServiceCall call(ctx(), EnvFor(peer));
    EXPECT_TRUE(call.run(req::kUserServices).success);
    EXPECT_EQ(OnlyRequest(peer), "GET /api2/product/user/all HTTP/1.1\r\n" +
                                     std::string(kClientIdLine) + "X-Proxy-Node: node-a\r\n" +
                                     "Authorization: APIV3 " + Token() + "\r\n" + Tail());
}

// Signing does not imply sealing: the head carries a token while the form goes out readable. Its
// length is 18, 7 for "mobile=" and 11 digits.
TEST_F(RequestBytes, PlainBodyWithSignedBlockFromTheGenericCall) {
    ScriptedPeer peer({Answer(Ok(R"({"status":200,"data":{"id":"x"}})"))});
    GiveSession();
    ServiceCall call(ctx(), EnvFor(peer));
    const CallOutcome out = call.run(req::kValidBindShareUser, WithForm("mobile=13900000000"));
    EXPECT_TRUE(out.success);
    EXPECT_EQ(TextOf(out.data("id")), "x");
    EXPECT_EQ(OnlyRequest(peer), "POST /api/client/validbindshareuser HTTP/1.1\r\n" + Length(18) +
                                     kFormType + kClientIdLine + "Authorization: APIV3 " + Token() +
                                     "\r\nX-Proxy-Node: node-a\r\n" + Tail() +
                                     "mobile=13900000000");
}

// With no form given, the POST leaves out Content-Length and Content-Type altogether instead of
// announcing a length of 0.
TEST_F(RequestBytes, PostWithoutBodySendsNeitherLengthNorType) {
    ScriptedPeer peer({Answer(Ok(R"({"status":200})"))});
    GiveSession();
    ServiceCall call(ctx(), EnvFor(peer));
    call.run(req::kSharePackageInfo);
    EXPECT_EQ(OnlyRequest(peer), "POST /api/client/mysharepackageInfo HTTP/1.1\r\n" +
                                     std::string(kClientIdLine) + "Authorization: APIV3 " +
                                     Token() + "\r\nX-Proxy-Node: node-a\r\n" + Tail());
}

TEST_F(RequestBytes, NodeRequestsCarryNoBlockAndTheHostLineHasNoPort) {
    ScriptedPeer node({Answer(Ok(R"({"status":0,"proxy_node":"n-2"})"))});
    ScriptedPeer directory({Answer(Ok(R"({"status":0,"server_ips":[{"server_ip":"127.0.0.1",)"
                                      R"("server_port":)" +
                                      std::to_string(node.port()) + "}]}"))});
    WorkerEnv env = EnvFor(nullptr, nullptr);
    env.hosts.config = directory.hostSetting();
    EXPECT_TRUE(RefreshProxyNode(ctx(), env));
    EXPECT_EQ(OnlyRequest(directory), "GET /api/network/get_cfgserver HTTP/1.1\r\n" + Tail());
    EXPECT_EQ(OnlyRequest(node), "GET /api/network/get_node_cfg HTTP/1.1\r\n" + Tail());
}

// The context and the clock's time are the same for both calls, so the plain texts match and the
// differences below can only come from the fresh key.
TEST_F(RequestBytes, EverySealedCallHasItsOwnOneTimeKey) {
    ScriptedPeer peer({Answer(Ok(kAccountOk)), Answer(Ok(kAccountOk))});
    ctx().password = "same";
    EXPECT_TRUE(ResetPassword(ctx(), EnvFor(peer)).ok);
    EXPECT_TRUE(ResetPassword(ctx(), EnvFor(peer)).ok);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    const OpenedBody first = OpenBody(requests[0].bytes);
    const OpenedBody second = OpenBody(requests[1].bytes);
    EXPECT_EQ(first.plaintext, second.plaintext);
    EXPECT_NE(first.keyText, second.keyText);
    EXPECT_NE(first.keyBase64, second.keyBase64);
    EXPECT_NE(first.dataBase64, second.dataBase64);
}

// URL forming without sending anything.
class UrlForming : public ServiceTest {};

TEST_F(UrlForming, ConfigHostDefaultsToItsPortAndAWrittenPortWins) {
    WorkerEnv env = EnvFor(nullptr, nullptr);
    env.hosts.config = "cfg.example";
    PreparedRequest plain = ServiceCall(ctx(), env).prepare(req::kNodeDirectory);
    EXPECT_EQ(plain.url, "http://cfg.example/api/network/get_cfgserver");
    EXPECT_EQ(plain.options.port, 9527);
    EXPECT_FALSE(plain.options.extraHeaders.has_value());

    env.hosts.config = "cfg.example:41234";
    EXPECT_EQ(ServiceCall(ctx(), env).prepare(req::kNodeDirectory).url,
              "http://cfg.example:41234/api/network/get_cfgserver");
}

TEST_F(UrlForming, HostRolesAndGivenAddresses) {
    WorkerEnv env;
    env.hosts = {"acc.example", "net.example", "bill.example", "ana.example:8080", "cfg.example"};
    env.clock = &clock_;
    ServiceCall call(ctx(), env);
    EXPECT_EQ(call.prepare(req::kLogin).url, "http://acc.example/v2/api/user/login");
    EXPECT_EQ(call.prepare(req::kStopNetwork).url, "http://net.example/api/client/stopnetwork");
    EXPECT_EQ(call.prepare(req::kCredit).url, "http://bill.example/api2/user/credit");
    EXPECT_EQ(call.prepare(req::kAppStartReport, WithTarget("/report/appstart?isFirst=0")).url,
              "http://ana.example:8080/report/appstart?isFirst=0");
    EXPECT_EQ(call.prepare(req::kProbe, WithTarget("http://probe.example/x")).url,
              "http://probe.example/x");
    EXPECT_EQ(call.prepare(req::kLogin).options.port, 80);
}

// Sets two unlike rows side by side: a sealed POST and a GET without a body. Each option has to
// come from the row, so values left at a common default would fail for one of them.
TEST_F(UrlForming, OptionsFollowTheRow) {
    ServiceCall call(ctx(), EnvFor(nullptr, nullptr));
    const PreparedRequest login = call.prepare(req::kLogin, WithForm("name=a"));
    EXPECT_EQ(login.options.method, "POST");
    EXPECT_EQ(login.options.timeoutMs, 10000u);
    EXPECT_TRUE(login.options.followRedirects);
    EXPECT_EQ(login.options.contentType.value_or(""), kFormContentType);
    // prepare hands the one-time key back along with the request, because the answer to a log-in
    // can be opened only with that key.
    EXPECT_EQ(login.keyText.size(), 24u);
    // Opening the prepared body gives the form text back, so sealing happens in prepare and not
    // while sending.
    EXPECT_EQ(OpenSealedBody(login.options.body.value_or(""), TestKeys())->plaintext, "name=a");

    const PreparedRequest monitor = call.prepare(req::kMonitorStatus);
    EXPECT_EQ(monitor.options.method, "GET");
    EXPECT_EQ(monitor.options.timeoutMs, 30000u);
    EXPECT_FALSE(monitor.options.followRedirects);
    EXPECT_FALSE(monitor.options.body.has_value());
    EXPECT_FALSE(monitor.options.contentType.has_value());
    // Nothing was sealed for this row, so there is no key to keep.
    EXPECT_TRUE(monitor.keyText.empty());
}

}  // namespace
}  // namespace tvl::service::testing
