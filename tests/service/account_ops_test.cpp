// Registration, password reset and change, and the online check: what each sends, what it
// stores, and what it leaves alone when it fails.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "client/service/account.h"
#include "tests/service/service_fixture.h"

namespace tvl::service::testing {
namespace {

using test::Answer;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;

// Every test starts with the same mobile number as user name. It reappears as "mobile=13800000000"
// in the reset code request.
class AccountOps : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ctx().userName = "13800000000";
    }
    std::string OnlyBody(const ScriptedPeer& peer) {
        const auto requests = peer.requests();
        // The count check is not fatal, so the function goes on after a mismatch. The empty() test
        // below then keeps requests[0] from being read when nothing was sent.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? std::string() : std::string(test::BodyOf(requests[0].bytes));
    }
};

// The answer carries no message and the call succeeds, so the result text stays empty. The id
// inside "data" lands in the context, where Signup later picks it up.
TEST_F(AccountOps, SignupCodeStoresTheVerificationId) {
    ScriptedPeer peer({Answer(Ok(R"({"success":true,"status":200,"data":{"id":"v-77"}})"))});
    const CallResult result = RequestSignupCode(ctx(), EnvFor(peer));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(ctx().verifyId.get(), "v-77");
}

// The refused answer carries an id of its own, "v-new". Finding "v-old" afterwards shows that
// success is judged before anything from the answer is stored.
TEST_F(AccountOps, RefusedSignupCodeKeepsTheOldId) {
    ctx().verifyId = "v-old";
    ScriptedPeer peer(
        {Answer(Ok(R"({"success":false,"status":429,"message":"太频繁","data":{"id":"v-new"}})"))});
    const CallResult result = RequestSignupCode(ctx(), EnvFor(peer));
    EXPECT_FALSE(result.ok);
    // The failure text joins the service's name, its message and the status in brackets: message
    // "太频繁" with status 429 ends in "太频繁(429)".
    EXPECT_EQ(result.text, "Tavrin平台服务器:太频繁(429)");
    EXPECT_EQ(ctx().verifyId.get(), "v-old");
}

// The body travels sealed, so it has to be opened before it can be compared. The plaintext holds
// the fields in a fixed order and without percent-encoding: the "@" and the space of "p@ss word"
// stand as typed.
TEST_F(AccountOps, SignupSealsPasswordIdCodeAndApp) {
    ScriptedPeer peer({Answer(Ok(R"({"success":true,"status":200})"))});
    ctx().password = "p@ss word";
    ctx().verifyId = "v-77";
    ctx().verifyCode = "4321";
    EXPECT_TRUE(Signup(ctx(), EnvFor(peer)).ok);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(OpenBody(requests[0].bytes).plaintext,
              "password=p@ss word&id=v-77&code=4321&app=tavrinlink");
    EXPECT_EQ(test::TargetOf(requests[0].bytes), "/v2/api/user/mobile_signup");
    EXPECT_EQ(test::HeaderOf(requests[0].bytes, "X-CLIENT-ID"), "1718000000000");
}

// No local check stops a sign-up whose code was never requested. The empty id and code go out as
// "id=&code=", and the refusal comes from the service's answer.
TEST_F(AccountOps, SignupWithoutCodeRequestIsSentAsItIs) {
    ScriptedPeer peer({Answer(Ok(R"({"success":false,"status":400,"message":"验证码错误"})"))});
    ctx().password = "pw";
    const CallResult result = Signup(ctx(), EnvFor(peer));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Tavrin平台服务器:验证码错误(400)");
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(OpenBody(peer.requests()[0].bytes).plaintext, "password=pw&id=&code=&app=tavrinlink");
}

// Here the answer brings a numeric uid besides the id, and both are stored for ResetPassword. The
// body is compared without opening it, since this request is sent in plain form.
TEST_F(AccountOps, ResetCodeStoresIdAndUid) {
    ScriptedPeer peer(
        {Answer(Ok(R"({"success":true,"status":200,"data":{"id":"r-1","uid":3141}})"))});
    EXPECT_TRUE(RequestResetCode(ctx(), EnvFor(peer)).ok);
    EXPECT_EQ(ctx().verifyId.get(), "r-1");
    EXPECT_EQ(ctx().uid.get(), 3141);
    EXPECT_EQ(OnlyBody(peer), "mobile=13800000000&type=2");
}

// The peer's two answers serve the two calls in order. The test never sets id or uid itself, so
// "id=r-1" and "uid=3141" in the second body can only have come through the context from the first
// answer.
TEST_F(AccountOps, ResetSealsTheUidOfTheCodeAnswer) {
    ScriptedPeer peer(
        {Answer(Ok(R"({"success":true,"status":200,"data":{"id":"r-1","uid":3141}})")),
         Answer(Ok(R"({"success":true,"status":200})"))});
    ASSERT_TRUE(RequestResetCode(ctx(), EnvFor(peer)).ok);
    ctx().password = "fresh";
    ctx().verifyCode = "9999";
    EXPECT_TRUE(ResetPassword(ctx(), EnvFor(peer)).ok);
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(OpenBody(peer.requests()[1].bytes).plaintext,
              "password=fresh&id=r-1&code=9999&uid=3141");
}

// Two peers give the same change first a refusal, then a success. The context's password must
// still be "old" after the 403 and become "new" only after the 200; copying it earlier would leave
// the client with a password the service had refused.
TEST_F(AccountOps, PasswordChangeCopiesTheNewPasswordOnSuccessOnly) {
    GiveSession();
    ctx().password = "old";
    ctx().oldPassword = "old";
    ctx().newPassword = "new";
    ScriptedPeer refused({Answer(Ok(R"({"success":false,"status":403,"message":"原密码错误"})"))});
    const CallResult failed = ChangePassword(ctx(), EnvFor(refused));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.text, "Tavrin平台服务器:原密码错误(403)");
    EXPECT_EQ(ctx().password.get(), "old");

    ScriptedPeer accepted({Answer(Ok(R"({"success":true,"status":200})"))});
    const CallResult ok = ChangePassword(ctx(), EnvFor(accepted));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.text, "");
    EXPECT_EQ(ctx().password.get(), "new");
}

// One reply of the account host and whether CheckOnline must take it as a log-in from elsewhere.
struct OnlineCase {
    const char* name;
    std::string reply;  // empty: the host is down
    bool signedInElsewhere;
};

// Test names and failure messages show the case by its name.
void PrintTo(const OnlineCase& c, std::ostream* os) {
    *os << c.name;
}

// Only a numeric status of 401 inside the answer object counts, and 401.0 is as good as 401. The
// text "401", an HTTP status of 401, a bare 401 outside an object and a dead host must all give
// false, so that a network fault isn't mistaken for a log-in elsewhere.
const OnlineCase kOnline[] = {
    {"Status401", Ok(R"({"status":401,"message":"已在别处登录"})"), true},
    {"Status401Real", Ok(R"({"status":401.0})"), true},
    {"Status200", Ok(R"({"status":200})"), false},
    {"StatusText401", Ok(R"({"status":"401"})"), false},
    {"Http401", HttpReply(401, R"({"status":401})"), false},
    {"NotJson", Ok("401"), false},
    {"HostDown", "", false},
};

// Adds the case parameter to AccountOps, so the same SetUp runs before each reply is tried.
class OnlineCheck : public AccountOps, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(OnlineCheck, OnlyStatus401Counts) {
    GiveSession();
    std::unique_ptr<ScriptedPeer> peer;
    WorkerEnv env = EnvFor(nullptr, nullptr);
    env.hosts.account = OneAnswerHost(peer, GetParam().reply);
    EXPECT_EQ(CheckOnline(ctx(), env), GetParam().signedInElsewhere);
}

INSTANTIATE_TEST_SUITE_P(Answers, OnlineCheck, ::testing::ValuesIn(kOnline),
                         platform::testing::CaseName<OnlineCase>);

TEST_F(AccountOps, OnlineCheckSendsNothingWithoutALogIn) {
    // Both scripted answers would make the check true if they were fetched. A false result
    // together with zero accepted connections therefore proves that nothing was sent.
    ScriptedPeer peer({Answer(Ok(R"({"status":401})")), Answer(Ok(R"({"status":401})"))});
    GiveSession();
    ctx().session = "";
    EXPECT_FALSE(CheckOnline(ctx(), EnvFor(peer)));
    // The session is given anew so that only the sid is missing in the second half. Each of the
    // two values is thus shown to be required by itself.
    GiveSession();
    ctx().sid = "";
    EXPECT_FALSE(CheckOnline(ctx(), EnvFor(peer)));
    EXPECT_EQ(peer.connectionsAccepted(), 0);
}

}  // namespace
}  // namespace tvl::service::testing
