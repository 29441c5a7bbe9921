// The command line of tavrinctl: what parses, what is a usage error and why, and the help texts
// made from the command table.
#include "client/cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvl::cli {
namespace {

// Takes the words that follow the program's name, without the name itself. The parameter is a
// vector by value, so tests can pass a braced list.
ParseResult Parse(std::vector<std::string> args) {
    return ParseCommandLine(args);
}

// One accepted command line and what it must parse to. The name becomes part of the test's name,
// so it may hold only letters, digits and underscores and must be unique in its table.
struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    CommandId command;
    std::vector<std::string> positional;
    bool json;
};

class GoodCommandLine : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommandLine, Parses) {
    const GoodCase& c = GetParam();
    const ParseResult r = Parse(c.args);
    ASSERT_TRUE(r.ok()) << r.error;
    // Asserted before the id is read, because the command is a pointer that can be null even when
    // the parse succeeds, as it is for a bare --help.
    ASSERT_NE(r.invocation.command, nullptr);
    EXPECT_EQ(r.invocation.command->id, c.command);
    EXPECT_EQ(r.invocation.args, c.positional);
    EXPECT_EQ(r.invocation.json, c.json);
}

// The expected positional words leave out the command and the options. A lone "-" is an ordinary
// argument, but a password such as "-x1234" would be read as an option; after "--" it is taken as
// it stands, and the "--" itself is dropped. --json is accepted on either side of the command.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodCommandLine,
    ::testing::Values(
        GoodCase{"login",
                 {"login", "13800138000", "secret1"},
                 CommandId::Login,
                 {"13800138000", "secret1"},
                 false},
        GoodCase{"json_first", {"--json", "balance"}, CommandId::Balance, {}, true},
        GoodCase{"json_after", {"scan", "--json"}, CommandId::Scan, {}, true},
        GoodCase{"password_dash",
                 {"login", "13800138000", "-"},
                 CommandId::Login,
                 {"13800138000", "-"},
                 false},
        GoodCase{"dash_dash_password",
                 {"login", "--", "13800138000", "-x1234"},
                 CommandId::Login,
                 {"13800138000", "-x1234"},
                 false},
        GoodCase{"passwd_both_dash", {"passwd", "-", "-"}, CommandId::Passwd, {"-", "-"}, false},
        GoodCase{"connect", {"connect", "2"}, CommandId::Connect, {"2"}, false},
        GoodCase{"autopay_bare", {"autopay"}, CommandId::Autopay, {}, false},
        GoodCase{"autopay_on", {"autopay", "on"}, CommandId::Autopay, {"on"}, false},
        GoodCase{
            "share_unbind", {"share-unbind", "10004"}, CommandId::ShareUnbind, {"10004"}, false},
        // Codes and numbers the windows check themselves pass the parser as text.
        GoodCase{"short_mobile_is_the_windows_check",
                 {"signup-code", "123"},
                 CommandId::SignupCode,
                 {"123"},
                 false},
        GoodCase{"deposit",
                 {"deposit", "12345678901234"},
                 CommandId::Deposit,
                 {"12345678901234"},
                 false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommandLine, OptionsOfTheCommands) {
    ParseResult r = Parse({"start", "--kick", "IPAD-0C44"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.invocation.kick, "IPAD-0C44");
    EXPECT_FALSE(r.invocation.kickAuto);

    // A value can be the next word or follow an equals sign; both give the same result.
    r = Parse({"start", "--kick=IPAD-0C44"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.invocation.kick, "IPAD-0C44");

    r = Parse({"start", "--kick-auto"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.invocation.kickAuto);

    r = Parse({"buy", "1", "--yes"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.invocation.yes);
    EXPECT_EQ(r.invocation.args, std::vector<std::string>{"1"});

    r = Parse({"watch", "--for", "15"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.invocation.forSeconds, 15);

    // Unlike --kick or --for, which belong to a command, --timeout may stand before it.
    r = Parse({"--timeout", "5", "balance"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.invocation.timeoutSeconds, 5);

    r = Parse({"balance"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.invocation.timeoutSeconds, kDefaultTimeoutSeconds);
    // Without --for the field stays unset, which differs from the timeout: that one falls back to
    // a default number.
    EXPECT_FALSE(r.invocation.forSeconds.has_value());
}

// One rejected command line. errorPart is a fragment the message must contain, so the rest of the
// wording can change freely.
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    const char* errorPart;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsAUsageErrorThatSaysWhy) {
    const BadCase& c = GetParam();
    const ParseResult r = Parse(c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
}

// Some rows depend on the order of the checks. "-1" starts with a dash, so it is refused as an
// unknown option before anything asks whether INDEX is a number. A bare "signup" names MOBILE, the
// first argument that is missing. An option the program knows gets a different message from an
// unknown one: "scan --yes" is told that the command does not take it, "scan --fast" that it does
// not exist.
INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLine,
    ::testing::Values(
        BadCase{"nothing", {}, "no command"},
        BadCase{"unknown_command", {"logon"}, "unknown command \"logon\""},
        BadCase{"unknown_option", {"scan", "--fast"}, "unknown option --fast"},
        BadCase{"missing_password", {"login", "13800138000"}, "missing PASSWORD"},
        BadCase{"missing_everything", {"signup"}, "missing MOBILE"},
        BadCase{"one_too_many", {"balance", "now"}, "unexpected argument \"now\""},
        BadCase{"index_not_a_number", {"connect", "first"}, "INDEX must be a number"},
        BadCase{"negative_index", {"buy", "-1"}, "unknown option -1"},
        BadCase{"uid_not_digits", {"share-unbind", "u42"}, "UID must be digits"},
        BadCase{"autopay_word", {"autopay", "yes"}, "expected on or off"},
        BadCase{"option_of_another_command", {"scan", "--yes"}, "takes no option --yes"},
        BadCase{"option_before_command", {"--kick-auto", "start"}, "belongs after a command"},
        BadCase{"kick_without_id", {"start", "--kick"}, "--kick needs"},
        BadCase{"kick_empty_id", {"start", "--kick="}, "--kick needs a CLIENTID"},
        BadCase{"kick_and_auto", {"start", "--kick", "A", "--kick-auto"}, "exclude each other"},
        BadCase{"for_zero", {"watch", "--for", "0"}, "--for needs a number"},
        BadCase{"for_word", {"watch", "--for", "ever"}, "--for needs a number"},
        BadCase{"timeout_missing", {"balance", "--timeout"}, "--timeout needs"},
        BadCase{"timeout_zero", {"--timeout", "0", "balance"}, "--timeout needs a number"},
        BadCase{"flag_with_value", {"--json=1", "scan"}, "--json takes no value"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CommandLine, UsageErrorsKeepWhatWasUnderstood) {
    // The report of a usage error is still JSON when --json came before the error.
    const ParseResult r = Parse({"--json", "login", "13800138000"});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.invocation.json);
    // PASSWORD is missing, yet the command recognized before the error stays in the result.
    ASSERT_NE(r.invocation.command, nullptr);
    EXPECT_EQ(r.invocation.command->id, CommandId::Login);
}

// Help lifts the checks for missing words: login without its number and password, and buy without
// its index, both parse when help is asked for.
TEST(CommandLine, HelpNeedsNothingElse) {
    ParseResult r = Parse({"--help"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.invocation.help);
    // With no command given the pointer is null, so code that prints help has to test it before
    // using it.
    EXPECT_EQ(r.invocation.command, nullptr);

    r = Parse({"login", "--help"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.invocation.help);
    ASSERT_NE(r.invocation.command, nullptr);
    EXPECT_EQ(r.invocation.command->id, CommandId::Login);

    r = Parse({"-h", "buy"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.invocation.help);
}

TEST(CommandLine, EveryCommandHasARowAndAHelpText) {
    for (const CommandSpec& c : Commands()) {
        SCOPED_TRACE(c.name);
        // Compares addresses, not contents: both lookups must return this very row. Two rows with
        // the same name or the same id would fail for one of them, and Commands() has to hand out
        // the same storage on each call.
        EXPECT_EQ(FindCommand(c.name), &c);
        EXPECT_EQ(&CommandFor(c.id), &c);
        const std::string help = CommandHelp(c);
        EXPECT_EQ(
            help.rfind("usage: tavrinctl [--json] [--timeout SECONDS] " + std::string(c.name), 0),
            0u)
            << help;
        // The two spaces before and the one after keep a name from matching inside a longer one:
        // "signup" is not found in the row of "signup-code".
        EXPECT_NE(OverviewHelp().find(std::string("  ") + c.name + " "), std::string::npos);
    }
}

TEST(CommandLine, HelpOfPasswordCommandsWarnsAndOffersStandardInput) {
    for (const char* name : {"login", "signup", "reset", "passwd"}) {
        SCOPED_TRACE(name);
        // The lookup is dereferenced unchecked, so a command that is renamed must be renamed in
        // this list as well.
        const std::string help = CommandHelp(*FindCommand(name));
        EXPECT_NE(help.find("visible to other local users"), std::string::npos) << help;
        EXPECT_NE(help.find("Give \"-\" instead"), std::string::npos) << help;
    }
    // The counterexample: scan takes no password, so its help must not carry the warning, while
    // the overview, which covers all commands, must.
    EXPECT_EQ(CommandHelp(*FindCommand("scan")).find("visible to other local users"),
              std::string::npos);
    EXPECT_NE(OverviewHelp().find("visible to other local users"), std::string::npos);
}

// Whole lines are compared, which fixes the order: the common options, the command, its own
// options in brackets, then its arguments. Required arguments stand bare in capitals; an optional
// one is in brackets, as in [on|off].
TEST(CommandLine, UsageLineShowsOptionsAndArguments) {
    EXPECT_EQ(UsageLine(*FindCommand("start")),
              "usage: tavrinctl [--json] [--timeout SECONDS] start [--kick CLIENTID] "
              "[--kick-auto]");
    EXPECT_EQ(UsageLine(*FindCommand("autopay")),
              "usage: tavrinctl [--json] [--timeout SECONDS] autopay [on|off]");
    EXPECT_EQ(UsageLine(*FindCommand("reset")),
              "usage: tavrinctl [--json] [--timeout SECONDS] reset MOBILE NEWPASSWORD CODE");
}

}  // namespace
}  // namespace tvl::cli
