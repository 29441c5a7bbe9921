// The starters and workers: inputs stored, one message posted per run with its flag and text
// through the message queue, nothing posted where nothing is due. Threads: labelled concurrency.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/service/account.h"
#include "client/service/node_config.h"
#include "platform/message_queue.h"
#include "tests/service/service_fixture.h"
#include "tests/support/recording_window.h"

namespace tvl::service::testing {
namespace {

using test::Answer;
using test::Ok;
using test::ScriptedPeer;
using namespace std::chrono_literals;

using Posted = test::Received;

class Workers : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        window_ = loop_.createWindow(&recorder_);
    }
    void TearDown() override {
        EXPECT_TRUE(core::WaitForWorkers(30s));
        ServiceTest::TearDown();
    }
    // Waits for every worker, then hands what they posted to the window.
    const std::vector<Posted>& Drain() {
        EXPECT_TRUE(core::WaitForWorkers(30s));
        platform::Message msg;
        while (loop_.peekMessage(msg)) {
            loop_.dispatch(msg);
        }
        return recorder_.received;
    }

    platform::MessageLoop loop_;
    test::RecordingWindow recorder_;
    platform::WindowId window_ = 0;
    WorkerEnv env_;  // what the test hands the starters
};

struct StarterCase {
    const char* name;
    std::function<void(core::ClientContext&, const WorkerEnv&, platform::WindowId)> start;
    std::string reply;
    std::uint32_t message;
    std::uintptr_t flag;
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const StarterCase& c, std::ostream* os) {
    *os << c.name;
}

const StarterCase kStarters[] = {
    {"SignupCode",
     [](core::ClientContext& c, const WorkerEnv& e, platform::WindowId w) {
         RequestSignupCodeAsync(c, e, "138", w);
     },
     Ok(R"({"success":true,"status":200,"data":{"id":"v"}})"), core::UM_REGISTER_CODE_RESULT, 1,
     ""},
    {"Signup",
     [](core::ClientContext& c, const WorkerEnv& e, platform::WindowId w) {
         SignupAsync(c, e, "138", "pw", "1234", w);
     },
     Ok(R"({"success":false,"status":400,"message":"验证码错误"})"), core::UM_SIGNUP_RESULT, 0,
     "Tavrin平台服务器:验证码错误(400)"},
    {"ResetCode",
     [](core::ClientContext& c, const WorkerEnv& e, platform::WindowId w) {
         RequestResetCodeAsync(c, e, "138", w);
     },
     Ok(R"({"success":true,"status":200,"data":{"id":"r","uid":9}})"), core::UM_RESET_CODE_RESULT,
     1, ""},
    {"Reset",
     [](core::ClientContext& c, const WorkerEnv& e, platform::WindowId w) {
         ResetPasswordAsync(c, e, "138", "n", "1", w);
     },
     Ok(R"({"success":true,"status":200})"), core::UM_RESET_RESULT, 1, ""},
    {"ChangePassword",
     [](core::ClientContext& c, const WorkerEnv& e, platform::WindowId w) {
         ChangePasswordAsync(c, e, "o", "n", w);
     },
     test::HttpReply(500, ""), core::UM_PASSWORD_RESULT, 0, "[Tavrin平台服务器]无法连接或连接超时"},
    {"LoginRefused",
     [](core::ClientContext& c, const WorkerEnv& e, platform::WindowId w) {
         LoginAsync(c, e, "138", "bad", w);
     },
     Ok(R"({"success":false,"status":401,"message":"密码错误"})"), core::UM_LOGIN_RESULT, 0,
     "Tavrin平台服务器:密码错误(401)"},
};

class Starters : public Workers, public ::testing::WithParamInterface<StarterCase> {};

TEST_P(Starters, PostOneResultWithFlagAndText) {
    ScriptedPeer peer({Answer(GetParam().reply)});
    env_ = EnvFor(peer);
    GetParam().start(ctx(), env_, window_);
    const auto& posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, GetParam().message);
    EXPECT_EQ(posted[0].wParam, GetParam().flag);
    EXPECT_EQ(posted[0].text, GetParam().text);
    EXPECT_EQ(peer.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Account, Starters, ::testing::ValuesIn(kStarters),
                         platform::testing::CaseName<StarterCase>);

TEST_F(Workers, StartersStoreTheirInputsFirst) {
    ScriptedPeer peer({Answer(Ok(R"({"success":true,"status":200})")),
                       Answer(Ok(R"({"success":true,"status":200})"))});
    env_ = EnvFor(peer);
    GiveSession();
    ResetPasswordAsync(ctx(), env_, "13900000000", "new-pw", "5555", window_);
    Drain();
    EXPECT_EQ(ctx().userName.get(), "13900000000");
    EXPECT_EQ(ctx().password.get(), "new-pw");
    EXPECT_EQ(ctx().verifyCode.get(), "5555");
    ChangePasswordAsync(ctx(), env_, "new-pw", "newer-pw", window_);
    Drain();
    EXPECT_EQ(ctx().oldPassword.get(), "new-pw");
    EXPECT_EQ(ctx().newPassword.get(), "newer-pw");
    EXPECT_EQ(ctx().password.get(), "newer-pw");  // copied on success
}

TEST_F(Workers, FailedLogInEmptiesTheSessionBeforePosting) {
    GiveSession();
    env_ = EnvFor(nullptr, nullptr);  // every host down
    LoginAsync(ctx(), env_, "138", "pw", window_);
    const auto& posted = Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, core::UM_LOGIN_RESULT);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].text, "[Tavrin平台服务器]无法连接或连接超时");
    EXPECT_EQ(ctx().session.get(), "");
    EXPECT_EQ(ctx().sid.get(), "sid-4711");
}

TEST_F(Workers, OnlineCheckPostsOncePerCheckOn401AndStaysSilentOtherwise) {
    ScriptedPeer peer({Answer(Ok(R"({"status":401})")), Answer(Ok(R"({"status":401})")),
                       Answer(Ok(R"({"status":200})"))});
    env_ = EnvFor(peer);
    GiveSession();
    CheckOnlineAsync(ctx(), env_, window_);
    ASSERT_EQ(Drain().size(), 1u);
    CheckOnlineAsync(ctx(), env_, window_);
    ASSERT_EQ(Drain().size(), 2u);
    CheckOnlineAsync(ctx(), env_, window_);
    const auto& posted = Drain();
    ASSERT_EQ(posted.size(), 2u);
    for (const Posted& p : posted) {
        EXPECT_EQ(p.id, core::UM_SIGNED_IN_ELSEWHERE);
        EXPECT_EQ(p.wParam, 0u);
        EXPECT_EQ(p.lParam, 0);
        EXPECT_EQ(p.text, "");
    }
}

TEST_F(Workers, OnlineCheckWithoutSessionSendsAndPostsNothing) {
    ScriptedPeer peer({Answer(Ok(R"({"status":401})"))});
    env_ = EnvFor(peer);
    CheckOnlineAsync(ctx(), env_, window_);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(peer.connectionsAccepted(), 0);
}

TEST_F(Workers, BackgroundJobsPostNothing) {
    ScriptedPeer node({Answer(Ok(R"({"status":0,"proxy_node":"node-z"})"))});
    ScriptedPeer directory({Answer(Ok(R"({"status":0,"server_ips":[{"server_ip":"127.0.0.1",)"
                                      R"("server_port":)" +
                                      std::to_string(node.port()) + "}]}"))});
    ScriptedPeer analytics({Answer(Ok("ok"))});
    env_ = EnvFor(nullptr, nullptr, &analytics);
    env_.hosts.config = directory.hostSetting();
    RefreshProxyNodeAsync(ctx(), env_, window_);
    ReportAppStartAsync(ctx(), env_, window_);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(ctx().proxyNode.get(), "node-z");
    EXPECT_EQ(SavedValue("proxynode"), "node-z");
    EXPECT_EQ(SavedValue("firstrun"), "0");
}

TEST_F(Workers, AResultForAClosedWindowIsDropped) {
    ScriptedPeer peer({Answer(Ok(R"({"success":true,"status":200,"data":{"id":"v"}})"))});
    env_ = EnvFor(peer);
    loop_.destroyWindow(window_);
    RequestSignupCodeAsync(ctx(), env_, "138", window_);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(ctx().verifyId.get(), "v");  // the worker finished its job all the same
}

TEST_F(Workers, NodeUpdateRacesRequestsThatReadIt) {
    // The node worker replaces proxyNode while online checks build their header lines from it:
    // each request carries the old or the new node, never a mixture.
    ScriptedPeer node({Answer(Ok(R"({"status":0,"proxy_node":"node-new"})"))});
    ScriptedPeer directory({Answer(Ok(R"({"status":0,"server_ips":[{"server_ip":"127.0.0.1",)"
                                      R"("server_port":)" +
                                      std::to_string(node.port()) + "}]}"))});
    constexpr int kChecks = 4;
    std::vector<test::PeerScript> answers(kChecks, Answer(Ok(R"({"status":200})")));
    ScriptedPeer account(answers);
    env_ = EnvFor(&account, nullptr);
    env_.hosts.config = directory.hostSetting();
    GiveSession();
    ctx().proxyNode = "node-old";
    RefreshProxyNodeAsync(ctx(), env_, window_);
    for (int i = 0; i < kChecks; ++i) {
        CheckOnlineAsync(ctx(), env_, window_);
    }
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(ctx().proxyNode.get(), "node-new");
    ASSERT_TRUE(account.finish());
    for (const auto& request : account.requests()) {
        const std::string node_ = test::HeaderOf(request.bytes, "X-Proxy-Node");
        EXPECT_TRUE(node_ == "node-old" || node_ == "node-new") << node_;
    }
    EXPECT_EQ(account.requests().size(), static_cast<std::size_t>(kChecks));
}

}  // namespace
}  // namespace tvl::service::testing
