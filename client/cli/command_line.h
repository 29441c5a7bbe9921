// The command line of tavrinctl: `tavrinctl [--json] [--timeout SECONDS] COMMAND [ARGS]`.
// The commands, their arguments and options are a table (kCommands), from which both the parser
// and the help texts are made. Parsing is pure: no I/O, no environment.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::cli {

enum class CommandId {
    Login,
    SignupCode,
    Signup,
    ResetCode,
    Reset,
    Passwd,
    OnlineCheck,
    NodeConfig,
    Report,
    Scan,
    Connect,
    Disconnect,
    Start,
    Stop,
    Watch,
    Balance,
    Services,
    Offers,
    Buy,
    Deposit,
    Autopay,
    Share,
    ShareCode,
    ShareBind,
    ShareUnbind,
};

// Options a command may take besides the global ones.
enum class OptionId { Kick, KickAuto, Yes, For };

struct OptionSpec {
    OptionId id;
    const char* name;       // "--kick"
    const char* valueName;  // "CLIENTID"; nullptr for a flag
    const char* help;
};

// What each positional argument must look like; checked by the parser (a usage error) unless
// the windows have their own text for it, which the command checks itself.
enum class ArgKind {
    Text,      // anything (the command checks it with the windows' texts)
    Password,  // anything; "-" reads it from standard input or a prompt without echo
    Index,     // a non-negative decimal number
    Digits,    // decimal digits only
    OnOff,     // "on" or "off"
};

struct ArgSpec {
    const char* name;  // "MOBILE"
    ArgKind kind;
    bool optional = false;
};

struct CommandSpec {
    CommandId id;
    const char* name;
    std::span<const ArgSpec> args;
    std::span<const OptionId> options;
    const char* summary;  // one line for the command list
    const char* help;     // the rest of the command's help, may be empty
    bool needsLogin;      // works with the saved log-in
};

std::span<const CommandSpec> Commands();
const CommandSpec* FindCommand(std::string_view name);
const CommandSpec& CommandFor(CommandId id);
const OptionSpec& OptionFor(OptionId id);

// Bounded wait for every worker result unless --timeout says otherwise: longer than the slowest
// chain of request time-outs of any one worker (the handshake's 10 + 30 + 10 + 30 s).
inline constexpr int kDefaultTimeoutSeconds = 90;

struct Invocation {
    bool json = false;
    bool help = false;  // --help: the command's help, or the overview without a command
    int timeoutSeconds = kDefaultTimeoutSeconds;
    const CommandSpec* command = nullptr;
    std::vector<std::string> args;  // positional arguments as given
    std::optional<std::string> kick;
    bool kickAuto = false;
    bool yes = false;
    std::optional<int> forSeconds;
};

struct ParseResult {
    Invocation invocation;  // filled as far as parsing went (json, command) even on error
    std::string error;      // empty when the command line is usable
    bool ok() const { return error.empty(); }
};

// `args` without the program name. Global options (--json, --timeout, --help/-h) may stand
// before or after the command; "--" ends the options, so a later "-x" is an argument. A lone
// "-" is an argument (a password read from standard input).
ParseResult ParseCommandLine(std::span<const std::string> args);

// The overview (`tavrinctl --help`) and one command's help (`tavrinctl COMMAND --help`).
std::string OverviewHelp();
std::string CommandHelp(const CommandSpec& command);
// "usage: tavrinctl [--json] login MOBILE PASSWORD" for error messages.
std::string UsageLine(const CommandSpec& command);

}  // namespace tvl::cli
