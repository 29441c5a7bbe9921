// End to end against the service simulator (tavrinsim as a child process on loopback): the
// account operations with real sealing, real tokens and real SMS codes, the node configuration,
// the start-up report, and failures injected with the simulator's fault switches.
#include <json/json.h>

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "client/core/client_context.h"
#include "client/service/account.h"
#include "client/service/node_config.h"
#include "platform/ini.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"

namespace tvl::service {
namespace {

// One number serves registration, the SMS lookup and the log-in from elsewhere, since the
// simulator finds the account by it.
constexpr const char* kMobile = "13912345678";

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<test::SimulatorProcess>(TAVRINSIM_PATH, dir_.path());
        ASSERT_TRUE(sim_->ready()) << "tavrinsim did not start";
        endpoints_.emplace(sim_->endpointsFile());
        std::filesystem::create_directories(dir_.path() / "settings");
        std::filesystem::create_directories(dir_.path() / "program");
        ctx_ = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir_.path() / "settings", dir_.path() / "program"});
        env_ = DefaultWorkerEnv();
    }
    void TearDown() override {
        ctx_.reset();
        sim_.reset();
        endpoints_.reset();
    }

    // The code the simulator last "sent by SMS" to `mobile`.
    std::string SmsCode(const std::string& mobile) {
        const Json::Value sms = sim_->adminGet("/admin/sms?mobile=" + mobile);
        // Without a stored code the result is an empty string.
        return sms.get("code", "").asString();
    }

    // The ASSERT macros return from the function they stand in, so this helper has to be void, and
    // a failure here ends the helper but not the calling test.
    void SetFault(const Json::Value& fault) {
        int status = 0;
        sim_->adminPost("/admin/faults", fault, &status);
        ASSERT_EQ(status, 200) << fault.toStyledString();
    }

    // Takes the context through a whole sign-up. The user name comes first because the code
    // request needs it. That request stores the verification id, and only after it is there a code
    // to fetch; Signup then sends id, code and password together.
    void Register(const std::string& password) {
        ctx().userName = kMobile;
        ASSERT_TRUE(RequestSignupCode(ctx(), env_).ok);
        EXPECT_FALSE(ctx().verifyId.get().empty());
        ctx().password = password;
        ctx().verifyCode = SmsCode(kMobile);
        const CallResult signup = Signup(ctx(), env_);
        ASSERT_TRUE(signup.ok) << signup.text;
    }

    core::ClientContext& ctx() { return *ctx_; }

    platform::testing::TempDir dir_;
    std::unique_ptr<test::SimulatorProcess> sim_;
    std::optional<test::ScopedEndpoints> endpoints_;
    std::unique_ptr<core::ClientContext> ctx_;
    WorkerEnv env_;
};

// One account goes through three passwords, and each step relies on the state the one before left
// in the context. The log-ins prove that the service itself took the new password, beyond what the
// client stored.
TEST_F(EndToEnd, RegisterLogInChangeResetAndLogInAgain) {
    Register("first-pw");

    // Log in with the new account.
    const CallResult login = Login(ctx(), env_);
    ASSERT_TRUE(login.ok) << login.text;
    EXPECT_FALSE(ctx().session.get().empty());
    EXPECT_FALSE(ctx().sid.get().empty());
    EXPECT_NE(ctx().uid.get(), 0);
    // False is the good result here: nobody has signed in elsewhere.
    EXPECT_FALSE(CheckOnline(ctx(), env_));

    // Change the password with the signed request.
    ctx().oldPassword = "first-pw";
    ctx().newPassword = "second-pw";
    const CallResult change = ChangePassword(ctx(), env_);
    ASSERT_TRUE(change.ok) << change.text;
    EXPECT_EQ(ctx().password.get(), "second-pw");

    // The old password no longer logs in; the failure empties the session.
    ctx().password = "first-pw";
    const CallResult stale = Login(ctx(), env_);
    EXPECT_FALSE(stale.ok);
    EXPECT_TRUE(stale.text.starts_with("Tavrin平台服务器:")) << stale.text;
    // The reset below therefore starts without a session, as it would for a user who has forgotten
    // the password.
    EXPECT_EQ(ctx().session.get(), "");

    // Reset it with an SMS code.
    ASSERT_TRUE(RequestResetCode(ctx(), env_).ok);
    EXPECT_NE(ctx().uid.get(), 0);
    ctx().password = "third-pw";
    // The code has to be read after RequestResetCode, because the simulator hands out the last one
    // it sent.
    ctx().verifyCode = SmsCode(kMobile);
    const CallResult reset = ResetPassword(ctx(), env_);
    ASSERT_TRUE(reset.ok) << reset.text;

    // And log in again with the reset password.
    const CallResult again = Login(ctx(), env_);
    ASSERT_TRUE(again.ok) << again.text;
    EXPECT_FALSE(ctx().session.get().empty());
    EXPECT_FALSE(CheckOnline(ctx(), env_));
}

TEST_F(EndToEnd, WrongSmsCodeIsRefusedWithTheServiceMessage) {
    ctx().userName = kMobile;
    ASSERT_TRUE(RequestSignupCode(ctx(), env_).ok);
    ctx().password = "pw";
    // Picks a code that is certain to be wrong: "000000", or "111111" if the simulator happened to
    // send "000000".
    ctx().verifyCode = SmsCode(kMobile) == "000000" ? "111111" : "000000";
    const CallResult signup = Signup(ctx(), env_);
    EXPECT_FALSE(signup.ok);
    EXPECT_TRUE(signup.text.starts_with("Tavrin平台服务器:")) << signup.text;
}

// The same session gives false before the simulator marks the account and true afterwards, so the
// change comes from the service's answer and not from anything in the context.
TEST_F(EndToEnd, OnlineCheckNoticesALogInElsewhere) {
    Register("pw-one-1");
    ASSERT_TRUE(Login(ctx(), env_).ok);
    EXPECT_FALSE(CheckOnline(ctx(), env_));
    Json::Value body;
    body["mobile"] = kMobile;
    int status = 0;
    sim_->adminPost("/admin/signed-in-elsewhere", body, &status);
    ASSERT_EQ(status, 200);
    EXPECT_TRUE(CheckOnline(ctx(), env_));
    EXPECT_TRUE(CheckOnline(ctx(), env_));  // each check tells again
}

// The node is fetched before the reports are sent because each report must carry it. It is
// compared in both places where it is kept, the context and the settings file.
TEST_F(EndToEnd, NodeConfigurationAndStartUpReport) {
    EXPECT_TRUE(RefreshProxyNode(ctx(), env_));
    EXPECT_FALSE(ctx().proxyNode.get().empty());
    EXPECT_EQ(platform::GetProfileString(ctx().iniPath, "tavrinnet", "proxynode", "", 50),
              ctx().proxyNode.get());

    // The first report returns 1 and the second 0, matching the isFirst values the simulator
    // recorded.
    EXPECT_EQ(ReportAppStart(ctx(), env_), 1);
    EXPECT_EQ(ReportAppStart(ctx(), env_), 0);
    const Json::Value reports = sim_->adminGet("/admin/reports")["reports"];
    int appStarts = 0;
    for (const Json::Value& r : reports) {
        if (r["kind"].asString().find("appstart") != std::string::npos) {
            EXPECT_EQ(r["proxyNode"].asString(), ctx().proxyNode.get());
            EXPECT_EQ(r["clientId"].asString(), ctx().clientId.get());
            // appStarts counts the matching reports seen so far, so the first must have isFirst 1
            // and the next 0. This relies on the simulator listing reports in the order they
            // arrived.
            EXPECT_EQ(r["isFirst"].asInt(), appStarts == 0 ? 1 : 0);
            ++appStarts;
        }
    }
    // Without this count the test would pass on an empty list, as the checks inside the loop would
    // never run.
    EXPECT_EQ(appStarts, 2);
}

// With node1 down, a true result and a filled node mean that another server was asked and
// answered.
TEST_F(EndToEnd, NodeConfigurationSkipsADeadFirstServer) {
    Json::Value fault;
    fault["host"] = "node1";
    fault["down"] = true;
    SetFault(fault);
    EXPECT_TRUE(RefreshProxyNode(ctx(), env_));
    EXPECT_FALSE(ctx().proxyNode.get().empty());
}

struct SimFaultCase {
    const char* name;
    const char* json;  // the fault on the account host
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SimFaultCase& c, std::ostream* os) {
    *os << c.name;
}

// A dead host and HTTP 500 both give the text for no connection. A malformed or truncated body
// arrives with a good HTTP status but can't be parsed, so message and status are missing and the
// text ends in an empty message and "(0)".
const SimFaultCase kSimFaults[] = {
    {"Down", R"({"host":"account","down":true})", "[Tavrin平台服务器]无法连接或连接超时"},
    {"Http500", R"({"host":"account","status":500})", "[Tavrin平台服务器]无法连接或连接超时"},
    {"Malformed", R"({"host":"account","malformed":true})", "Tavrin平台服务器:(0)"},
    {"Truncated", R"({"host":"account","truncate":true})", "Tavrin平台服务器:(0)"},
};

class EndToEndFaults : public EndToEnd, public ::testing::WithParamInterface<SimFaultCase> {};

TEST_P(EndToEndFaults, PasswordChangeFailsWithTheRightTextAndKeepsThePassword) {
    // Registration and log-in come before the fault is set, since they use the same account host
    // and would fail too.
    Register("pw-one-1");
    ASSERT_TRUE(Login(ctx(), env_).ok);
    const std::string session = ctx().session.get();
    Json::Value fault;
    std::string errors;
    // newCharReader hands over an object the caller must delete, hence the unique_ptr.
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    const std::string json = GetParam().json;
    ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &fault, &errors));
    SetFault(fault);

    ctx().oldPassword = "pw-one-1";
    ctx().newPassword = "pw-two-2";
    const CallResult change = ChangePassword(ctx(), env_);
    EXPECT_FALSE(change.ok);
    EXPECT_EQ(change.text, GetParam().text);
    EXPECT_EQ(ctx().password.get(), "pw-one-1");
    // A failed change must leave the session alone as well as the password, unlike a failed
    // log-in, which empties it.
    EXPECT_EQ(ctx().session.get(), session);

    // Once the fault is gone the kept session still signs calls the service accepts. (Whether
    // the service applied the change behind a damaged answer, the client cannot know.)
    int status = 0;
    // The fault is still active at this point, so it has to be cleared before the account can be
    // used again.
    sim_->adminPost("/admin/faults/clear", Json::Value(Json::objectValue), &status);
    ASSERT_EQ(status, 200);
    ServiceCall call(ctx(), env_);
    EXPECT_TRUE(call.run(req::kPaymentBalance).success);
}

INSTANTIATE_TEST_SUITE_P(Simulator, EndToEndFaults, ::testing::ValuesIn(kSimFaults),
                         platform::testing::CaseName<SimFaultCase>);

}  // namespace
}  // namespace tvl::service
