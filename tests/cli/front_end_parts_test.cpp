// The small parts of the front end: pending SMS verifications between commands, passwords given
// as "-", and the report in its two forms.
#include <json/json.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "client/cli/pending_codes.h"
#include "client/cli/report.h"
#include "client/cli/terminal.h"
#include "tests/cli/scripted_terminal.h"
#include "tests/support/temp_dir.h"

namespace tvl::cli {
namespace {

// Each purpose has one slot, and a load succeeds only for the number stored in it. So v-3 for
// 13700137000 pushes out v-1 although the numbers differ, and clearing Signup leaves Reset as it
// was.
TEST(PendingCodes, AreKeptPerPurposeForTheNumberTheyWereAskedFor) {
    platform::testing::TempDir dir;
    ASSERT_TRUE(SavePendingCode(dir.path(), CodePurpose::Signup, {"13800138000", "v-1", 0}));
    ASSERT_TRUE(SavePendingCode(dir.path(), CodePurpose::Reset, {"13900139000", "v-2", 10002}));

    const auto signup = LoadPendingCode(dir.path(), CodePurpose::Signup, "13800138000");
    ASSERT_TRUE(signup.has_value());
    EXPECT_EQ(signup->verifyId, "v-1");
    const auto reset = LoadPendingCode(dir.path(), CodePurpose::Reset, "13900139000");
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->verifyId, "v-2");
    EXPECT_EQ(reset->uid, 10002);

    // Another number, or another purpose, finds nothing.
    EXPECT_FALSE(LoadPendingCode(dir.path(), CodePurpose::Signup, "13900139000").has_value());
    EXPECT_FALSE(LoadPendingCode(dir.path(), CodePurpose::Share, "13800138000").has_value());

    // A new request replaces the old one; a used one is forgotten.
    ASSERT_TRUE(SavePendingCode(dir.path(), CodePurpose::Signup, {"13700137000", "v-3", 0}));
    EXPECT_FALSE(LoadPendingCode(dir.path(), CodePurpose::Signup, "13800138000").has_value());
    ClearPendingCode(dir.path(), CodePurpose::Signup);
    EXPECT_FALSE(LoadPendingCode(dir.path(), CodePurpose::Signup, "13700137000").has_value());
    EXPECT_TRUE(LoadPendingCode(dir.path(), CodePurpose::Reset, "13900139000").has_value());

    // The Reset entry is still stored, so the file exists after the clear. Its owner alone may
    // read and write it.
    struct stat st {};
    ASSERT_EQ(::stat(PendingCodesFile(dir.path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

using FakeTerminal = test::ScriptedTerminal;

// The repeat is filled with the same text even though a new password was asked for, so a later
// comparison of the two passes without a prompt.
TEST(ReadPassword, AnArgumentOtherThanDashIsThePassword) {
    FakeTerminal t;
    const auto p = ReadPassword(t, "secret1", "Password", true);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->value, "secret1");
    EXPECT_EQ(p->repeated, "secret1");
    EXPECT_TRUE(t.prompts.empty());
}

// Without a terminal each call takes exactly one line, so the calls must follow the order of the
// input: current password first, then the new one.
TEST(ReadPassword, DashReadsOneLineOfStandardInputWithoutATerminal) {
    FakeTerminal t;
    t.lines = {"old-secret", "new-secret"};
    const auto first = ReadPassword(t, "-", "Current password", false);
    const auto second = ReadPassword(t, "-", "New password", true);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->value, "old-secret");
    EXPECT_EQ(second->value, "new-secret");
    EXPECT_EQ(second->repeated, "new-secret");  // asked once: nobody to ask twice
    EXPECT_TRUE(t.prompts.empty());
    EXPECT_FALSE(ReadPassword(t, "-", "Password", false).has_value());  // end of input
}

// The two answers differ in their last character and ReadPassword still returns both: it does not
// compare them, so that is left to the caller. The false in each recorded prompt is the echo flag.
TEST(ReadPassword, DashPromptsWithoutEchoOnATerminalAndAsksANewPasswordTwice) {
    FakeTerminal t;
    t.tty = true;
    t.lines = {"abc123", "abc124"};
    const auto p = ReadPassword(t, "-", "New password", true);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->value, "abc123");
    EXPECT_EQ(p->repeated, "abc124");
    ASSERT_EQ(t.prompts.size(), 2u);
    EXPECT_EQ(t.prompts[0], std::make_pair(std::string("New password: "), false));
    EXPECT_EQ(t.prompts[1], std::make_pair(std::string("New password again: "), false));
}

// line() and set() feed different forms: here the line is printed and the JSON value is dropped.
// fail() hands back the exit code, so a command can print its failure and return in one step.
TEST(Report, HumanFormPrintsLinesAndTheFailureOnStandardError) {
    std::ostringstream out;
    std::ostringstream err;
    Report r(false, "balance", out, err);
    r.line("balance: 50.0");
    r.set("balance", 50.0);  // only for JSON
    EXPECT_EQ(r.fail("余额不足,请先充值!"), kExitFailed);
    EXPECT_EQ(out.str(), "balance: 50.0\n");
    EXPECT_EQ(err.str(), "tavrinctl: 余额不足,请先充值!\n");
}

// The first outcome stands: the later fail() still returns kExitFailed, but the printed object
// keeps ok as true and gains no "error" member.
TEST(Report, JsonFormPrintsExactlyOneObject) {
    std::ostringstream out;
    std::ostringstream err;
    Report r(true, "balance", out, err);
    r.line("balance: 50.0");  // only for people
    r.set("balance", 50.0);
    EXPECT_EQ(r.succeed(), kExitOk);
    EXPECT_EQ(r.fail("too late"), kExitFailed);  // a finished report prints nothing more
    EXPECT_TRUE(err.str().empty());
    Json::Value v;
    std::istringstream in(out.str());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) << out.str();
    EXPECT_EQ(v["command"].asString(), "balance");
    EXPECT_TRUE(v["ok"].asBool());
    EXPECT_DOUBLE_EQ(v["balance"].asDouble(), 50.0);
    EXPECT_FALSE(v.isMember("error"));
    const std::string text = out.str();
    // A single newline means the object takes up one line, so a reader can process the output line
    // by line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

TEST(Report, JsonFailureCarriesTheTextAsValidUtf8) {
    std::ostringstream out;
    std::ostringstream err;
    Report r(true, "", out, err);
    // The byte 0xff cannot occur in UTF-8 and is left out, so the word comes back as "login",
    // while the quotes and the Chinese text survive the round trip. The explicit kExitUsage
    // replaces the default kExitFailed.
    EXPECT_EQ(r.fail("unknown command \"lo\xffgin\" 登录", kExitUsage), kExitUsage);
    Json::Value v;
    std::istringstream in(out.str());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) << out.str();
    EXPECT_FALSE(v["ok"].asBool());
    EXPECT_EQ(v["error"].asString(), "unknown command \"login\" 登录");
}

}  // namespace
}  // namespace tvl::cli
