// The log-in: requests 6, 7 and 8, the session opened with the one-time key, the sync request
// carrying the very same sealed body, the service's notice, and the failure paths.
#include <json/json.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "client/service/account.h"
#include "client/service/crypto/crypto.h"
#include "tests/service/service_fixture.h"

namespace tvl::service::testing {
namespace {

using test::Answer;
using test::AnswerWith;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;

// The length is passed explicitly because of the zero byte after "s": built from a plain C string,
// the value would be "s" alone. The bytes outside ASCII make sure the session is handled as raw
// bytes. Change the length together with the text.
const std::string kSecret("s\x00\x7f\xff-session-secret", 20);

std::string Compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, v);
}

// The account host's successful answer to a log-in request: "session" sealed under the
// request's own one-time key (or under `keyOverride` when given).
std::string LoginAnswer(const std::string& request, const std::string& secret,
                        const std::string& keyOverride = {}) {
    // The key was made by the client for this one request, so it has to be recovered from the
    // request's sealed body before an answer can be sealed under it.
    const std::string key = keyOverride.empty() ? OpenBody(request).keyText : keyOverride;
    Json::Value answer;
    answer["success"] = true;
    answer["status"] = 200;
    answer["data"]["uid"] = 90210;
    answer["data"]["sid"] = "sid-new";
    // The encrypted bytes are not valid JSON text, so they travel as Base64; the client has to
    // undo the two steps in reverse order.
    answer["data"]["session"] = Base64Encode(AesEncrypt(secret, key));
    return Ok(Compact(answer));
}

// The lambda holds its own copy of the secret, because it runs when a request arrives, after this
// function and its parameter are gone.
test::PeerScript LoginOk(const std::string& secret = kSecret) {
    return AnswerWith(
        [secret](const std::string& request) { return LoginAnswer(request, secret); });
}

class Login : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ctx().userName = "13800000000";
        ctx().password = "pw-1";
        ctx().uid = 5;
        ctx().sid = "sid-old";
        ctx().session = "session-old";
    }
    WorkerEnv Env(const ScriptedPeer* account, const ScriptedPeer* network,
                  const ScriptedPeer* analytics) {
        WorkerEnv env = EnvFor(account, network, analytics);
        env.clock = &stepping_;
        return env;
    }
    // One second per clock reading: the log-in's first nonce is kNow, its second kNow + 1.
    TestClock stepping_{kNow, /*stepPerReading=*/true};
};

// Follows one log-in through its three hosts. The account host's answer supplies the uid, sid and
// session, and the two later requests must be signed with these new values and not with the old
// ones from SetUp.
TEST_F(Login, StoresTheSessionValuesAndSyncsTheSameSealedBody) {
    ScriptedPeer account({LoginOk()});
    ScriptedPeer network({Answer(Ok(R"({"status":200,"data":{}})"))});
    ScriptedPeer analytics({Answer(Ok("reported"))});

    // The qualification is needed: inside the fixture's tests, plain Login names the fixture class
    // and not the function.
    const CallResult result = service::Login(ctx(), Env(&account, &network, &analytics));

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(ctx().uid.get(), 90210);
    EXPECT_EQ(ctx().sid.get(), "sid-new");
    EXPECT_EQ(ctx().session.get(), kSecret);

    // These must stop the test on failure, since the first element of each list is read right
    // after.
    ASSERT_EQ(account.requests().size(), 1u);
    ASSERT_EQ(network.requests().size(), 1u);
    ASSERT_EQ(analytics.requests().size(), 1u);
    const std::string login = account.requests()[0].bytes;
    const std::string sync = network.requests()[0].bytes;
    const std::string report = analytics.requests()[0].bytes;
    // The nonce is the first clock reading in milliseconds: kNow * 1000 is 1718000000000.
    EXPECT_EQ(OpenBody(login).plaintext,
              "name=13800000000&password=pw-1&device=32&nonce=1718000000000&app=tavrinlink");

    // Request 7: the very body of request 6, block C signed with the second nonce.
    EXPECT_EQ(test::BodyOf(sync), test::BodyOf(login));
    // Recomputed from the values of the answer and the second clock reading, (kNow + 1) * 1000 =
    // 1718000001000. Had the client signed before storing the new uid, sid and session, the token
    // would differ.
    const std::string token =
        MakeApiTokenFrom("tavrinlink", 90210, (kNow + 1) * 1000, 32, "sid-new", kSecret);
    // One block is expected in both follow-up requests, so they have to share a single nonce. A
    // further clock reading for the report would give 1718000002000 and another token.
    const std::string block = "X-CLIENT-ID: " + ctx().clientId.get() + "\r\nAuthorization: APIV3 " +
                              token + "\r\nX-Proxy-Node: node-a\r\n";
    const std::string tail = "Host: 127.0.0.1\r\n" + UserAgent() + "\r\n";
    // The length can be taken from the log-in's body because the two bodies were just found equal.
    EXPECT_EQ(test::HeadOf(sync), "POST /api/client/synclogin HTTP/1.1\r\nContent-Length: " +
                                      std::to_string(test::BodyOf(login).size()) +
                                      "\r\nContent-Type: application/x-www-form-urlencoded; "
                                      "charset=UTF-8\r\n" +
                                      block + tail);
    // Request 8: a GET with the token of the same second nonce.
    EXPECT_EQ(report, "GET /report/user_login HTTP/1.1\r\n" + block + tail);
}

TEST_F(Login, SessionOpensOnlyWithTheKeyOfItsOwnRequest) {
    // The first log-in's key, recorded by its answer.
    std::string firstKey;
    // The lambdas capture firstKey by reference, so it is declared before the peer and outlives
    // it. The first answer records its request's key, and the second answer seals with that
    // recorded key in place of its own request's.
    ScriptedPeer account({AnswerWith([&firstKey](const std::string& request) {
                              firstKey = OpenBody(request).keyText;
                              return LoginAnswer(request, kSecret);
                          }),
                          AnswerWith([&firstKey](const std::string& request) {
                              return LoginAnswer(request, kSecret, firstKey);
                          })});
    ASSERT_TRUE(service::Login(ctx(), Env(&account, nullptr, nullptr)).ok);
    EXPECT_EQ(ctx().session.get(), kSecret);
    // Sealed under the earlier request's key, the secret does not come out of the next log-in.
    ASSERT_TRUE(service::Login(ctx(), Env(&account, nullptr, nullptr)).ok);
    // A session that does not open does not make the log-in fail: ok is still true above. The
    // context held kSecret from the first log-in, so the inequality also shows that the second one
    // replaced it.
    EXPECT_NE(ctx().session.get(), kSecret);
}

// One reply of the network host to the sync request, as a complete HTTP response, and the notice
// the log-in should hand back. Empty text means that no notice is shown.
struct NoticeCase {
    const char* name;
    std::string syncReply;
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

const NoticeCase kNotices[] = {
    {"ShowTrue", Ok(R"({"status":200,"data":{"showmsg":true,"msg":"欢迎回来"}})"), "欢迎回来"},
    {"ShowOne", Ok(R"({"status":200,"data":{"showmsg":1,"msg":"m1"}})"), "m1"},
    {"ShowText", Ok(R"({"status":200,"data":{"showmsg":"yes","msg":"m2"}})"), "m2"},
    {"ShowFalse", Ok(R"({"status":200,"data":{"showmsg":false,"msg":"hidden"}})"), ""},
    {"ShowMissing", Ok(R"({"status":200,"data":{"msg":"hidden"}})"), ""},
    {"MsgNotText", Ok(R"({"status":200,"data":{"showmsg":true,"msg":12}})"), ""},
    {"StatusNot200", Ok(R"({"status":500,"data":{"showmsg":true,"msg":"hidden"}})"), ""},
    {"Http500", HttpReply(500, R"({"status":200,"data":{"showmsg":true,"msg":"hidden"}})"), ""},
    {"NotJson", Ok("<html>"), ""},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that Login already has.
class LoginNotice : public Login, public ::testing::WithParamInterface<NoticeCase> {};

// A "showmsg" of true, 1 or "yes" lets the message through, while false or a missing flag holds it
// back. The message itself must be text, so 12 gives nothing, and so does a sync answer with HTTP
// 500 or a status other than 200.
TEST_P(LoginNotice, ComesFromTheSyncAnswer) {
    ScriptedPeer account({LoginOk()});
    ScriptedPeer network({Answer(GetParam().syncReply)});
    const CallResult result = service::Login(ctx(), Env(&account, &network, nullptr));
    // Expected for all rows, the refused and unreadable ones included: the outcome of the sync
    // does not undo a log-in the account host has accepted.
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, GetParam().text);
    EXPECT_EQ(ctx().session.get(), kSecret);
}

INSTANTIATE_TEST_SUITE_P(Sync, LoginNotice, ::testing::ValuesIn(kNotices),
                         platform::testing::CaseName<NoticeCase>);

TEST_F(Login, FollowUpFailuresKeepTheLogIn) {
    ScriptedPeer account({LoginOk()});
    // Network and analytics hosts are down.
    const CallResult result = service::Login(ctx(), Env(&account, nullptr, nullptr));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(ctx().session.get(), kSecret);
}

// One way the account host can turn down or spoil the log-in, with the exact text the caller gets
// back.
struct FailureCase {
    const char* name;
    std::string reply;  // empty: the account host is down
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

const FailureCase kFailures[] = {
    {"HostDown", "", "[Tavrin平台服务器]无法连接或连接超时"},
    {"Http500", HttpReply(500, R"({"success":true,"status":200})"),
     "[Tavrin平台服务器]无法连接或连接超时"},
    {"SuccessFalse", Ok(R"({"success":false,"status":200,"data":{"session":"x"}})"),
     "Tavrin平台服务器:(200)"},
    {"Refused", Ok(R"({"success":false,"status":403,"message":"密码错误"})"),
     "Tavrin平台服务器:密码错误(403)"},
    {"Status500", Ok(R"({"success":true,"status":500,"message":"x"})"), "Tavrin平台服务器:x(500)"},
    {"NotJson", Ok("not json"), "Tavrin平台服务器:(0)"},
    {"Truncated", "HTTP/1.1 200 OK\r\nContent-Length: 80\r\n\r\n{\"success\":true,\"status\":200",
     "Tavrin平台服务器:(0)"},
    // Nested past the JSON reader's limit: "not JSON", not an exception out of the worker.
    {"NestedTooDeep", Ok(std::string(1001, '[')), "Tavrin平台服务器:(0)"},
    // A sid that would add lines to every signed request's head: the answer is unusable.
    {"SidWithLineBreak",
     Ok(R"({"success":true,"status":200,"data":{"uid":1,"sid":"s\r\nX-Evil: 1","session":"x"}})"),
     "[Tavrin平台服务器]无法连接或连接超时"},
    {"SidWithNul", Ok(R"({"success":true,"status":200,"data":{"uid":1,"sid":"s\u0000x"}})"),
     "[Tavrin平台服务器]无法连接或连接超时"},
};

class LoginFailure : public Login, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginFailure, EmptiesTheSessionAndKeepsUidAndSid) {
    std::unique_ptr<ScriptedPeer> account;
    ScriptedPeer network({Answer(Ok(R"({"status":200})"))});
    ScriptedPeer analytics({Answer(Ok("reported"))});
    WorkerEnv env = Env(nullptr, &network, &analytics);
    env.hosts.account = OneAnswerHost(account, GetParam().reply);
    const CallResult result = service::Login(ctx(), env);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, GetParam().text);
    EXPECT_EQ(ctx().session.get(), "");
    EXPECT_EQ(ctx().uid.get(), 5);
    EXPECT_EQ(ctx().sid.get(), "sid-old");
    // Neither follow-up request is made.
    EXPECT_EQ(network.connectionsAccepted(), 0);
    EXPECT_EQ(analytics.connectionsAccepted(), 0);
}

INSTANTIATE_TEST_SUITE_P(Account, LoginFailure, ::testing::ValuesIn(kFailures),
                         platform::testing::CaseName<FailureCase>);

TEST_F(Login, DebugLogCarriesNoSecrets) {
    // The log's path comes from the environment, so the test needs that variable to be set and
    // stops here if it is not.
    const char* logFile = std::getenv("TAVRINNET_LOG_FILE");
    ASSERT_NE(logFile, nullptr);
    // A printable secret is used here because kSecret contains a zero byte and other raw bytes,
    // which a search in a text log might miss.
    ScriptedPeer account({LoginOk("plain-session-secret")});
    ScriptedPeer network({Answer(Ok(R"({"status":200})"))});
    ScriptedPeer analytics({Answer(Ok("report-answer-body"))});
    ctx().password = "pw-never-logged";
    ASSERT_TRUE(service::Login(ctx(), Env(&account, &network, &analytics)).ok);
    const std::string log = platform::testing::ReadText(logFile);
    // These two finds prove that the log was written and read. Without them the searches for
    // secrets below would also pass on an empty log.
    EXPECT_NE(log.find("开始登录上报"), std::string::npos);
    EXPECT_NE(log.find("report-answer-body"), std::string::npos);
    EXPECT_EQ(log.find("pw-never-logged"), std::string::npos);
    EXPECT_EQ(log.find("plain-session-secret"), std::string::npos);
    // "APIV3" opens the Authorization value and "sig=" belongs to the token, so neither the header
    // nor the token alone may be logged.
    EXPECT_EQ(log.find("APIV3"), std::string::npos);
    EXPECT_EQ(log.find("sig="), std::string::npos);
}

}  // namespace
}  // namespace tvl::service::testing
