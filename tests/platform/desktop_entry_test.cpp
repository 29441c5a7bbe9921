#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tvl::platform {
namespace {

// Exec values as written in the file (after the string escapes: "\\\\" in the file is one
// backslash of the Exec command line, which escapes the next character inside quotes).
struct ExecCase {
    const char* label;
    std::string command;
    std::string exec;
    std::vector<std::string> args;
};

TEST(DesktopEntry, ExecQuotesEveryArgumentAndEscapesItsSpecialCharacters) {
    const ExecCase cases[] = {
        {"plain path",
         "/opt/tavrinnet/tavrinnet",
         "\"/opt/tavrinnet/tavrinnet\"",
         {"/opt/tavrinnet/tavrinnet"}},
        {"quoted path with a blank and an argument",
         "\"/opt/a b/tavrinnet\" -autorun",
         "\"/opt/a b/tavrinnet\" \"-autorun\"",
         {"/opt/a b/tavrinnet", "-autorun"}},
        {"dollar", "\"/opt/$HOME/x\"", "\"/opt/\\\\$HOME/x\"", {"/opt/$HOME/x"}},
        {"backtick", "\"/opt/`id`/x\"", "\"/opt/\\\\`id\\\\`/x\"", {"/opt/`id`/x"}},
        {"backslash", "/opt/a\\b/x", "\"/opt/a\\\\\\\\b/x\"", {"/opt/a\\b/x"}},
        {"double quote inside an argument", "/opt/a\"\"b/x", "\"/opt/ab/x\"", {"/opt/ab/x"}},
        {"percent", "/opt/100%/x", "\"/opt/100%%/x\"", {"/opt/100%/x"}},
        {"shell characters stay inside the quotes",
         "\"/opt/a;b|c&d>e\"",
         "\"/opt/a;b|c&d>e\"",
         {"/opt/a;b|c&d>e"}},
        {"tab and newline use string escapes",
         "\"/opt/a\tb\nc\"",
         "\"/opt/a\\tb\\nc\"",
         {"/opt/a\tb\nc"}},
        {"extra blanks between arguments", "  /x   y  ", "\"/x\" \"y\"", {"/x", "y"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.command), c.args) << c.label;
        EXPECT_EQ(DesktopExecValue(c.command), c.exec) << c.label;
        EXPECT_EQ(ParseDesktopExecValue(c.exec), c.args) << c.label;
    }
}

TEST(DesktopEntry, EverySpecialCharacterAtOnce) {
    // A folder chosen by the user may hold each of them.
    EXPECT_EQ(DesktopExecValue("/opt/a$b`c\\d/x"), "\"/opt/a\\\\$b\\\\`c\\\\\\\\d/x\"");
    EXPECT_EQ(ParseDesktopExecValue(DesktopExecValue("/opt/a$b`c\\d/x")),
              (std::vector<std::string>{"/opt/a$b`c\\d/x"}));
}

TEST(DesktopEntry, BackslashesBeforeAQuoteFollowTheWindowsRule) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"("/opt/a\"b/x" -autorun)", {"/opt/a\"b/x", "-autorun"}},
        {R"("/opt/a\\"b c")", {"/opt/a\\b", "c"}},  // an even run: the quote closes
        {R"("/opt/a\\\"b/x")", {"/opt/a\\\"b/x"}},
        {R"(/opt/a\\b\x)", {"/opt/a\\\\b\\x"}},  // no quote after them: kept
        {R"("C:\dir\\")", {"C:\\dir\\"}},
    };
    for (const auto& [command, args] : cases) {
        EXPECT_EQ(SplitCommandLine(command), args) << command;
    }
}

TEST(DesktopEntry, AQuotedArgumentComesBackWhateverItHolds) {
    // Folders a user may choose: each must start the right file from its Exec line.
    const std::string programs[] = {
        "/opt/tavrinnet/tavrinnet", "/opt/my \"best\" place/tavrinnet",
        "/opt/a\\\"b/tavrinnet",    "/opt/$HOME `id` 100%/tavrinnet",
        "/opt/ends in\\",           "/opt/\\\\",
    };
    EXPECT_EQ(QuoteCommandArgument("/opt/tavrinnet/tavrinnet"), "\"/opt/tavrinnet/tavrinnet\"");
    for (const std::string& program : programs) {
        const std::string command = QuoteCommandArgument(program) + " -autorun";
        const std::vector<std::string> args{program, "-autorun"};
        EXPECT_EQ(SplitCommandLine(command), args) << command;
        EXPECT_EQ(ParseDesktopExecValue(DesktopExecValue(command)), args) << command;
        EXPECT_EQ(ReadDesktopEntryCommand(FormatDesktopEntry("tavrinnet", command)), command);
    }
}

TEST(DesktopEntry, EntryGivesBackTheCommandItWasWrittenWith) {
    const std::string commands[] = {"\"/opt/a b/x\" --p=100% C:\\dir\\y", "/opt/$x/`y`/z",
                                    "\"/opt/tavrinnet/tavrinnet\""};
    for (const std::string& command : commands) {
        const std::string entry = FormatDesktopEntry("tavrinnet", command);
        EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\nName=tavrinnet\nExec=", 0), 0u);
        EXPECT_EQ(ReadDesktopEntryCommand(entry), command) << command;
    }
}

TEST(DesktopEntry, ForeignOrSwitchedOffEntries) {
    EXPECT_EQ(ReadDesktopEntryCommand("[Desktop Entry]\nExec=/x --p=1%% a\\\\b\n"),
              "/x --p=1% a\\b");
    EXPECT_EQ(ReadDesktopEntryCommand("[Desktop Entry]\nExec=/x\nHidden=true\n"), std::nullopt);
    EXPECT_EQ(ReadDesktopEntryCommand("[Other]\nExec=/x\n"), std::nullopt);
    // A command key that no longer matches the Exec line (edited by hand) loses to Exec.
    EXPECT_EQ(ReadDesktopEntryCommand("[Desktop Entry]\nExec=/y\nX-Tavrinnet-Command=/x\n"), "/y");
}

}  // namespace
}  // namespace tvl::platform
