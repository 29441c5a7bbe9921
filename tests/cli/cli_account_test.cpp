// tavrinctl as a black box against the simulator: the account commands, the windows' input checks
// on the command line, passwords from standard input, the output forms and exit statuses, the
// service down and slow.
#include <json/json.h>

#include <gtest/gtest.h>

#include "client/core/client_context.h"
#include "tests/cli/cli_fixture.h"

namespace tvl::test {
namespace {

using namespace std::chrono_literals;

class CliAccount : public CliTest {};

// Follows one log-in from the program's output to the settings file and on to a second process,
// which has nothing but that file to work with.
TEST_F(CliAccount, LoginSavesTheLogInForTheNextCommands) {
    const ProgramResult r = Ctl({"login", kMonthly, kPassword});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("logged in as 13800138000"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;

    // The settings file of the desktop client holds it, password encrypted.
    EXPECT_EQ(Setting("username"), kMonthly);
    EXPECT_FALSE(Setting("session").empty());
    EXPECT_FALSE(Setting("sid").empty());
    EXPECT_EQ(Setting("uid"), "10001");
    // Needs the check below it: an empty setting would differ from the password too, so the two
    // together show that something was stored and that it is not the plain text.
    EXPECT_NE(Setting("password"), kPassword);
    EXPECT_FALSE(Setting("password").empty());

    // A later command (another process) works with it.
    const ProgramResult check = Ctl({"online-check"});
    EXPECT_EQ(check.status, 0) << Describe(check);
    EXPECT_NE(check.out.find("no sign-in elsewhere"), std::string::npos) << check.out;
}

TEST_F(CliAccount, ALogInSavedThereIsTheDesktopClientsSavedLogIn) {
    LogIn(kMonthly);
    // What the desktop client loads at its start from the same folder.
    core::ClientContext ctx(core::ClientContext::Paths{SettingsDir(), dir_.path() / "program"});
    EXPECT_EQ(ctx.userName.get(), kMonthly);
    EXPECT_EQ(ctx.uid.get(), 10001);
    EXPECT_FALSE(ctx.session.get().empty());
}

TEST_F(CliAccount, LoginAsJson) {
    ProgramResult r;
    // CtlJson returns the parsed output and fills `r` with the exit status and streams, so one run
    // serves both sets of checks.
    const Json::Value v = CtlJson({"login", kMonthly, kPassword}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(v["command"].asString(), "login");
    EXPECT_TRUE(v["ok"].asBool());
    EXPECT_EQ(v["mobile"].asString(), kMonthly);
    EXPECT_EQ(v["uid"].asInt(), 10001);
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// The same refusal in both output forms: plain output puts the service's text on standard error,
// JSON puts it in "error", and the exit status is 1 either way.
TEST_F(CliAccount, AFailedLoginShowsTheServicesTextAndSavesNothing) {
    ProgramResult r = Ctl({"login", kMonthly, "wrong-password"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("Tavrin平台服务器:用户名或密码错误(403)"), std::string::npos) << r.err;
    EXPECT_TRUE(Setting("session").empty());

    const Json::Value v = CtlJson({"login", kMonthly, "wrong-password"}, &r);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(v["ok"].asBool());
    EXPECT_EQ(v["error"].asString(), "Tavrin平台服务器:用户名或密码错误(403)");
}

TEST_F(CliAccount, PasswordFromStandardInput) {
    // "-" in place of the password makes the program read one line from standard input. The log-in
    // succeeds, so the line end is not taken as part of the password.
    ProgramResult r = Ctl({"login", kMonthly, "-"}, std::string(kPassword) + "\n");
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(Setting("username"), kMonthly);

    // No line to read: a usage error, nothing sent.
    r = Ctl({"login", kMonthly, "-"});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find("no password on standard input"), std::string::npos) << r.err;
}

struct InputCase {
    const char* name;
    std::vector<std::string> args;
    const char* text;
};

class CliInput : public CliTest, public ::testing::WithParamInterface<InputCase> {};

// Exit status 2 marks a command line refused locally; a refusal by the service gives 1, as in the
// failed log-in above.
TEST_P(CliInput, IsRefusedWithTheWindowsTextBeforeAnythingIsSent) {
    const InputCase& c = GetParam();
    // Empties the simulator's request log, so the count of 0 at the end speaks for this run alone.
    AdminPost("/admin/requests/clear", Json::Value(Json::objectValue));
    const ProgramResult r = Ctl(c.args);
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    EXPECT_EQ(AdminGet("/admin/requests")["requests"].size(), 0u);
}

// Each case breaks one rule: 1380013800 has ten digits where eleven are needed, "12345" has five
// characters where six are needed, and the empty string stands for a code left out. The lambda
// turns `name` into the test's suffix, so the names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CliInput,
    ::testing::Values(
        InputCase{
            "login_ten_digits", {"login", "1380013800", "test1234"}, "请输入11位长度的手机号码"},
        InputCase{"login_short_password",
                  {"login", "13800138000", "12345"},
                  "请输入大于等于6位长度的密码"},
        InputCase{"code_short_number", {"signup-code", "138"}, "请输入正确的手机号码"},
        InputCase{"signup_no_code", {"signup", "13800138000", "test1234", ""}, "请输入验证码"},
        InputCase{
            "reset_number", {"reset", "1380013800", "test1234", "1"}, "请输入11位长度的手机号"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CliAccount, UsageErrorsAndHelp) {
    ProgramResult r = Ctl({});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find("no command given"), std::string::npos);

    r = Ctl({"logon"});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find("unknown command \"logon\""), std::string::npos);

    // The password is missing, so the answer is the usage line of this one command, not the
    // general list.
    r = Ctl({"login", kMonthly});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find("usage: tavrinctl [--json] [--timeout SECONDS] login MOBILE PASSWORD"),
              std::string::npos)
        << r.err;

    ProgramResult jr;
    // A usage error still comes out as a JSON object with "ok" and "error", so a script can parse
    // it like any other failure.
    const Json::Value v = CtlJson({"connect", "one"}, &jr);
    EXPECT_EQ(jr.status, 2);
    EXPECT_FALSE(v["ok"].asBool());
    EXPECT_NE(v["error"].asString().find("INDEX must be a number"), std::string::npos);

    // Help that was asked for is a success: status 0 and text on standard output, unlike the usage
    // errors above.
    r = Ctl({"--help"});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("share-unbind"), std::string::npos);
    r = Ctl({"passwd", "--help"});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("visible to other local users"), std::string::npos);
}

// Status 1, not 2: the command line is fine, but there is no saved log-in to use. SCOPED_TRACE
// names the command in a failure message, since the loop shares its checks.
TEST_F(CliAccount, CommandsOfALoggedInUserSayWhenThereIsNone) {
    for (const char* command : {"online-check", "start", "stop", "watch"}) {
        SCOPED_TRACE(command);
        const ProgramResult r = Ctl({command});
        EXPECT_EQ(r.status, 1) << Describe(r);
        EXPECT_NE(r.err.find("not logged in"), std::string::npos) << r.err;
    }
}

TEST_F(CliAccount, RegisterWithTheSmsCodeThenLogIn) {
    const std::string mobile = "13912345678";
    ProgramResult r = Ctl({"signup-code", mobile});
    ASSERT_EQ(r.status, 0) << Describe(r);
    // Fetched for this number after signup-code has run, because that request is what creates the
    // code.
    const std::string code = SmsCode(mobile);
    ASSERT_EQ(code.size(), 6u);

    // The code's verification waited between the two processes.
    r = Ctl({"signup", mobile, "-", code}, "first-pw\n");
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("registered " + mobile), std::string::npos) << r.out;
    EXPECT_TRUE(Setting("session").empty());  // registering is not logging in

    // The password was registered from the line "first-pw\n" and is given here as an argument.
    // That this works shows the line end was not stored with it.
    r = Ctl({"login", mobile, "first-pw"});
    EXPECT_EQ(r.status, 0) << Describe(r);

    // A used code does not work twice.
    r = Ctl({"signup", mobile, "other-pw", code});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("Tavrin平台服务器:"), std::string::npos) << r.err;
}

// The made-up code passes the local input checks, so the refusal comes from the service and the
// status is 1.
TEST_F(CliAccount, SignupWithoutACodeRequestIsRefusedByTheService) {
    const ProgramResult r = Ctl({"signup", "13912345678", "first-pw", "123456"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("Tavrin平台服务器:"), std::string::npos) << r.err;
}

TEST_F(CliAccount, ResetAForgottenPasswordWithTheSmsCode) {
    ProgramResult r = Ctl({"reset-code", kPlain});
    ASSERT_EQ(r.status, 0) << Describe(r);
    r = Ctl({"reset", kPlain, "brand-new", SmsCode(kPlain)});
    ASSERT_EQ(r.status, 0) << Describe(r);

    // Checked before the new password, to show that the old one has stopped working and not merely
    // that a second one was added.
    r = Ctl({"login", kPlain, kPassword});
    EXPECT_EQ(r.status, 1) << Describe(r);
    r = Ctl({"login", kPlain, "brand-new"});
    EXPECT_EQ(r.status, 0) << Describe(r);
}

TEST_F(CliAccount, ChangeThePasswordAndSaveTheNewOne) {
    LogIn(kMonthly);
    // Read before the change, to compare with the stored value afterwards.
    const std::string savedBefore = Setting("password");

    // The current password must be the saved one (the personal center's check).
    ProgramResult r = Ctl({"passwd", "not-the-one", "changed-pw"});
    EXPECT_EQ(r.status, 2) << Describe(r);
    EXPECT_NE(r.err.find("当前密码错误"), std::string::npos) << r.err;

    // Both from standard input, one line each.
    r = Ctl({"passwd", "-", "-"}, std::string(kPassword) + "\nchanged-pw\n");
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("修改成功!"), std::string::npos) << r.out;
    EXPECT_NE(Setting("password"), savedBefore);

    // The setting changed above; this shows that the service took the new password as well.
    r = Ctl({"login", kMonthly, "changed-pw"});
    EXPECT_EQ(r.status, 0) << Describe(r);
}

TEST_F(CliAccount, OnlineCheckFailsWhenSignedInElsewhere) {
    LogIn(kMonthly);
    Json::Value body(Json::objectValue);
    body["mobile"] = kMonthly;
    // Comes after LogIn, so that there is a saved session for the check to find replaced. The
    // command then fails with status 1 but still reports the flag and the text in its JSON.
    AdminPost("/admin/signed-in-elsewhere", body);

    ProgramResult r;
    const Json::Value v = CtlJson({"online-check"}, &r);
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_TRUE(v["signedInElsewhere"].asBool());
    EXPECT_EQ(v["error"].asString(), "你的账号已在其他地方登录");
}

TEST_F(CliAccount, ServiceDown) {
    Json::Value fault(Json::objectValue);
    fault["down"] = true;
    SetFault("account", fault);
    const ProgramResult r = Ctl({"login", kMonthly, kPassword});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("[Tavrin平台服务器]无法连接或连接超时"), std::string::npos) << r.err;
}

TEST_F(CliAccount, ASlowServiceMeetsTheBoundOfTheWait) {
    Json::Value fault(Json::objectValue);
    // The answer would take 8 s and the program may wait 1 s. The limit of 6 s below leaves room
    // for a slow process start, yet is short enough to fail a run that sat out the whole delay.
    fault["delayMs"] = 8000;
    SetFault("account", fault);
    const ProgramResult r = Ctl({"--timeout", "1", "login", kMonthly, kPassword});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("no answer within 1 s"), std::string::npos) << r.err;
    // It ends at its bound, not when the worker gives up.
    EXPECT_LT(r.took, 6s);
}

TEST_F(CliAccount, NodeConfigurationAndStartUpReport) {
    ProgramResult r;
    Json::Value v = CtlJson({"node-config"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_FALSE(v["proxyNode"].asString().empty());
    EXPECT_EQ(Setting("proxynode"), v["proxyNode"].asString());

    v = CtlJson({"report"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    // The first report says 1 and the next 0, although they are separate processes, so the program
    // must remember between runs that it has reported.
    EXPECT_EQ(v["isFirst"].asInt(), 1);
    v = CtlJson({"report"}, &r);
    EXPECT_EQ(v["isFirst"].asInt(), 0);

    Json::Value fault(Json::objectValue);
    fault["down"] = true;
    SetFault("config", fault);
    // The first run stored a node, but with the config host down the command fails instead of
    // falling back on that value.
    r = Ctl({"node-config"});
    EXPECT_EQ(r.status, 1) << Describe(r);
}

}  // namespace
}  // namespace tvl::test
