#include "client/cli/cli.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "client/cli/command_line.h"
#include "client/cli/console_window.h"
#include "client/cli/report.h"
#include "client/cli/session.h"
#include "client/core/client_context.h"
#include "client/core/identity.h"
#include "client/core/worker.h"
#include "platform/message_queue.h"

namespace tvl::cli {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points at a
// CommandId added without a handler. The null after it is not checked by RunCli.
CommandHandler HandlerFor(CommandId id) {
    switch (id) {
        case CommandId::Login:
            return &RunLogin;
        case CommandId::SignupCode:
            return &RunSignupCode;
        case CommandId::Signup:
            return &RunSignup;
        case CommandId::ResetCode:
            return &RunResetCode;
        case CommandId::Reset:
            return &RunReset;
        case CommandId::Passwd:
            return &RunPasswd;
        case CommandId::OnlineCheck:
            return &RunOnlineCheck;
        case CommandId::NodeConfig:
            return &RunNodeConfig;
        case CommandId::Report:
            return &RunReport;
        case CommandId::Scan:
            return &RunScan;
        case CommandId::Connect:
            return &RunConnect;
        case CommandId::Disconnect:
            return &RunDisconnect;
        case CommandId::Start:
            return &RunStart;
        case CommandId::Stop:
            return &RunStop;
        case CommandId::Watch:
            return &RunWatch;
        case CommandId::Balance:
            return &RunBalance;
        case CommandId::Services:
            return &RunServices;
        case CommandId::Offers:
            return &RunOffers;
        case CommandId::Buy:
            return &RunBuy;
        case CommandId::Deposit:
            return &RunDeposit;
        case CommandId::Autopay:
            return &RunAutopay;
        case CommandId::Share:
            return &RunShare;
        case CommandId::ShareCode:
            return &RunShareCode;
        case CommandId::ShareBind:
            return &RunShareBind;
        case CommandId::ShareUnbind:
            return &RunShareUnbind;
    }
    return nullptr;
}

// How long a finished command lets workers that are about to end (they have posted and are
// returning) finish before it leaves them the context.
constexpr std::chrono::milliseconds kWorkerGrace{500};

}  // namespace

int RunCli(std::span<const std::string> args, CliIo io) {
    const ParseResult parsed = ParseCommandLine(args);
    const Invocation& inv = parsed.invocation;
    const std::string name = inv.command != nullptr ? inv.command->name : "";
    if (parsed.ok() && inv.help) {
        io.out << (inv.command != nullptr ? CommandHelp(*inv.command) : OverviewHelp());
        return kExitOk;
    }
    if (!parsed.ok()) {
        Report report(inv.json, name, io.out, io.err);
        std::string text = parsed.error;
        if (!inv.json) {
            text += "\n" + (inv.command != nullptr
                                ? UsageLine(*inv.command)
                                : std::string("usage: tavrinctl [--json] COMMAND [ARGS] "
                                              "(tavrinctl --help lists the commands)"));
        }
        return report.fail(text, kExitUsage);
    }

    core::InitUserAgentLine();
    // The same settings and saved log-in as the desktop client.
    auto ctx = std::make_unique<core::ClientContext>();
    int status = kExitFailed;
    {
        platform::MessageLoop loop(*io.clock);
        ConsoleWindow window(loop);
        Report report(inv.json, name, io.out, io.err);
        Session session{inv,
                        *ctx,
                        io.env,
                        window,
                        report,
                        io.terminal,
                        std::filesystem::path(ctx->iniPath).parent_path()};
        status = HandlerFor(inv.command->id)(session);
    }
    if (!core::WaitForWorkers(kWorkerGrace)) {
        // A worker still holds the context (its result came too late, or nobody waits for it):
        // it must stay valid until the process ends.
        (void)ctx.release();
    }
    return status;
}

}  // namespace tvl::cli
