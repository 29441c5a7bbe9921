// What every command works with: its parsed command line, the shared ClientContext, the workers'
// environment, the console window its workers report to, the report it prints, and the terminal.
// Internal to tvl_cli.
//
// Not thread safe: the command's (UI) thread only.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "client/cli/command_line.h"
#include "client/cli/console_window.h"
#include "client/cli/report.h"
#include "client/cli/terminal.h"
#include "client/service/worker_env.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::cli {

struct Session {
    const Invocation& invocation;
    core::ClientContext& ctx;
    const service::WorkerEnv& env;  // handed to every starter
    ConsoleWindow& window;
    Report& report;
    Terminal& terminal;
    std::filesystem::path settingsDir;  // the folder of "tavrinnet.ini"

    platform::WindowId id() const { return window.id(); }
    const std::string& arg(std::size_t i) const { return invocation.args[i]; }
    bool hasArg(std::size_t i) const { return i < invocation.args.size(); }
    platform::Clock::Duration bound() const;

    // Waits, within the bound, for one of `ids`. False when none came; the command then ends
    // with NoAnswer().
    bool await(std::initializer_list<std::uint32_t> ids, platform::Message& out);
    int noAnswer();
    ConsoleWindow::End lastEnd = ConsoleWindow::End::Message;

    // Ends the command with a window's input-check text (a usage error).
    int badInput(std::string_view utf8Text) { return report.fail(utf8Text, kExitUsage); }
    // Fails unless the context holds a log-in (both session and sid); true when it does.
    bool loggedIn() const;
    int notLoggedIn();
};

// Result decoding is shared with the windows (client/frontend/results.h).
using frontend::Succeeded;
using frontend::TextOf;
using frontend::TextOr;

using CommandHandler = int (*)(Session&);

// The commands, one file per area.
int RunLogin(Session& s);
int RunSignupCode(Session& s);
int RunSignup(Session& s);
int RunResetCode(Session& s);
int RunReset(Session& s);
int RunPasswd(Session& s);
int RunOnlineCheck(Session& s);
int RunNodeConfig(Session& s);
int RunReport(Session& s);
int RunScan(Session& s);
int RunConnect(Session& s);
int RunDisconnect(Session& s);
int RunStart(Session& s);
int RunStop(Session& s);
int RunWatch(Session& s);
int RunBalance(Session& s);
int RunServices(Session& s);
int RunOffers(Session& s);
int RunBuy(Session& s);
int RunDeposit(Session& s);
int RunAutopay(Session& s);
int RunShare(Session& s);
int RunShareCode(Session& s);
int RunShareBind(Session& s);
int RunShareUnbind(Session& s);

}  // namespace tvl::cli
