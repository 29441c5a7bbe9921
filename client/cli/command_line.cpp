/*
 * Turns the words of a command line into an Invocation and writes the help texts, both from the
 * same static tables, so what is accepted and what is documented stay together. The parser walks
 * the words once, takes the first plain word as the command and collects later ones as its
 * arguments, checking each option against the command's row as it is met; arguments are checked
 * against that row at the end. It stops at the first error and returns it as text in the result,
 * where an empty text means success. Specs are handed out as pointers, references and spans into
 * the tables.
 */
#include "client/cli/command_line.h"

#include <algorithm>
#include <charconv>

namespace tvl::cli {

namespace {

// Only options tied to particular commands stand here; --json, --timeout and --help are handled
// directly in ParseCommandLine. A null value name merely leaves the value out of the help: whether
// a value is read is decided by the switch in ParseCommandLine, so a new row needs a case there
// too.
constexpr OptionSpec kOptions[] = {
    {OptionId::Kick, "--kick", "CLIENTID",
     "at the device limit, put the device CLIENTID off line and take its place"},
    {OptionId::KickAuto, "--kick-auto", nullptr,
     "at the device limit, start again without naming a device (the service chooses)"},
    {OptionId::Yes, "--yes", nullptr, "pay without asking for confirmation"},
    {OptionId::For, "--for", "SECONDS", "stop watching after SECONDS seconds"},
};

// Appended to the overview and to the help of each command that has a Password argument, see
// TakesPassword.
constexpr const char* kPasswordNote =
    "A password given on the command line is visible to other local users in the process list.\n"
    "Give \"-\" instead to read it from standard input (one line per \"-\"), or, on a terminal,\n"
    "from a prompt that does not echo; a new password is then asked twice.\n";

// The argument lists have static storage because the table rows refer to them as spans. Their
// order is the order on the command line, and the names appear in usage lines and error messages.
constexpr ArgSpec kMobilePassword[] = {{"MOBILE", ArgKind::Text}, {"PASSWORD", ArgKind::Password}};
constexpr ArgSpec kMobile[] = {{"MOBILE", ArgKind::Text}};
constexpr ArgSpec kMobilePasswordCode[] = {
    {"MOBILE", ArgKind::Text}, {"PASSWORD", ArgKind::Password}, {"CODE", ArgKind::Text}};
constexpr ArgSpec kMobileNewPasswordCode[] = {
    {"MOBILE", ArgKind::Text}, {"NEWPASSWORD", ArgKind::Password}, {"CODE", ArgKind::Text}};
constexpr ArgSpec kOldNew[] = {{"OLD", ArgKind::Password}, {"NEW", ArgKind::Password}};
constexpr ArgSpec kIndex[] = {{"INDEX", ArgKind::Index}};
constexpr ArgSpec kCode[] = {{"CODE", ArgKind::Text}};
// The third member marks the argument as optional. CheckArgs counts the required ones and indexes
// by position, so an optional argument has to stand after all required ones.
constexpr ArgSpec kOnOff[] = {{"on|off", ArgKind::OnOff, true}};
constexpr ArgSpec kMobileCode[] = {{"MOBILE", ArgKind::Text}, {"CODE", ArgKind::Text}};
constexpr ArgSpec kUid[] = {{"UID", ArgKind::Digits}};

// An option is accepted only after a command whose list names it; --yes after `start`, for
// example, is an error.
constexpr OptionId kStartOptions[] = {OptionId::Kick, OptionId::KickAuto};
constexpr OptionId kBuyOptions[] = {OptionId::Yes};
constexpr OptionId kWatchOptions[] = {OptionId::For};

constexpr std::span<const ArgSpec> kNoArgs{};
constexpr std::span<const OptionId> kNoOptions{};

// The order of the rows is the order of the overview. Summaries have no full stop, because
// CommandHelp adds it, and non-empty help texts end with a newline. An absent help text must be
// "", not null, since its first character is read. The last member only adds the log-in note to
// the help; the refusal itself is up to the handlers, so the two must be kept in step.
const CommandSpec kCommandTable[] = {
    {CommandId::Login, "login", kMobilePassword, kNoOptions, "log in and save the log-in",
     "Logs in with an 11-digit mobile number and a password of at least 6 characters and saves\n"
     "the log-in in the settings file that the desktop client uses too.\n",
     false},
    {CommandId::SignupCode, "signup-code", kMobile, kNoOptions,
     "ask for the SMS code of a registration",
     "The service sends a code by SMS; `signup` takes it within a few minutes.\n", false},
    {CommandId::Signup, "signup", kMobilePasswordCode, kNoOptions, "register a new account",
     "Registers MOBILE with PASSWORD, confirmed by the CODE of `signup-code`. Log in afterwards.\n",
     false},
    {CommandId::ResetCode, "reset-code", kMobile, kNoOptions,
     "ask for the SMS code of a password reset", "", false},
    {CommandId::Reset, "reset", kMobileNewPasswordCode, kNoOptions, "reset a forgotten password",
     "Sets NEWPASSWORD for MOBILE, confirmed by the CODE of `reset-code`. Log in afterwards.\n",
     false},
    {CommandId::Passwd, "passwd", kOldNew, kNoOptions, "change the password",
     "OLD must be the saved password; on success the new one is saved.\n", true},
    {CommandId::OnlineCheck, "online-check", kNoArgs, kNoOptions,
     "check that the log-in is not signed in elsewhere",
     "Fails when the service answers that the account has signed in on another device.\n"
     "Like the desktop client, it reports nothing when the service cannot be asked.\n",
     true},
    {CommandId::NodeConfig, "node-config", kNoArgs, kNoOptions,
     "ask the configuration directory for the proxy node and save it", "", false},
    {CommandId::Report, "report", kNoArgs, kNoOptions, "send the start-up report",
     "Its answer is not judged, as in the desktop client.\n", false},
    {CommandId::Scan, "scan", kNoArgs, kNoOptions, "list the service's networks in range",
     "Shows the network the PC is connected to and the networks offered for connection, each\n"
     "with its INDEX for `connect` and its signal level (0-4).\n",
     false},
    {CommandId::Connect, "connect", kIndex, kNoOptions, "connect to a network of `scan`",
     "INDEX is the number `scan` shows; it waits until the adapter reports the connection.\n",
     false},
    {CommandId::Disconnect, "disconnect", kNoArgs, kNoOptions,
     "disconnect from the wireless network",
     "Only the wireless link is dropped; run `stop` first to leave the service.\n", false},
    {CommandId::Start, "start", kNoArgs, kStartOptions, "get through the hotspot gateway",
     "At the account's device limit it lists the devices on line and fails, unless --kick or\n"
     "--kick-auto says how to make room.\n",
     true},
    {CommandId::Stop, "stop", kNoArgs, kNoOptions, "leave the hotspot (log out at the gateway)", "",
     true},
    {CommandId::Watch, "watch", kNoArgs, kWatchOptions, "follow the session's state",
     "Runs the session monitor and prints every change of state until interrupted (Ctrl-C,\n"
     "SIGTERM) or --for SECONDS have passed. The first poll comes 30 s after the start; the\n"
     "monitor reports a change, so a steady state prints nothing more. Fails when the account\n"
     "is signed in elsewhere.\n",
     true},
    {CommandId::Balance, "balance", kNoArgs, kNoOptions, "show the balance and the arrears", "",
     true},
    {CommandId::Services, "services", kNoArgs, kNoOptions,
     "show the current package and its expiry", "", true},
    {CommandId::Offers, "offers", kNoArgs, kNoOptions, "list the packages to buy or upgrade to",
     "Each offer has the INDEX that `buy` takes.\n", true},
    {CommandId::Buy, "buy", kIndex, kBuyOptions,
     "buy or upgrade to an offer, paid from the balance",
     "Asks for confirmation on the terminal before paying, unless --yes is given; without a\n"
     "terminal and without --yes it refuses.\n",
     true},
    {CommandId::Deposit, "deposit", kCode, kNoOptions, "recharge the balance with a card",
     "CODE is the 14- or 20-digit secret code of the recharge card.\n", true},
    {CommandId::Autopay, "autopay", kOnOff, kNoOptions,
     "switch the automatic renewal of the current package",
     "Without an argument it turns the switch over; with on or off it sets it (nothing is sent\n"
     "when it is already so).\n",
     true},
    {CommandId::Share, "share", kNoArgs, kNoOptions, "show the shared sub-accounts", "", true},
    {CommandId::ShareCode, "share-code", kMobile, kNoOptions,
     "ask for the SMS code to bind MOBILE as a sub-account", "", true},
    {CommandId::ShareBind, "share-bind", kMobileCode, kNoOptions, "bind MOBILE as a sub-account",
     "CODE is the one sent to MOBILE after `share-code`.\n", true},
    {CommandId::ShareUnbind, "share-unbind", kUid, kNoOptions,
     "unbind a sub-account (or, from a sub-account, leave the main account)",
     "UID is the user id `share` shows.\n", true},
};

// Compares with '0' to '9' instead of calling isdigit, so neither the locale nor bytes above 127
// matter. Empty text is not a number; without that test all_of would accept it.
bool IsDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits only, so "-1", "+1" and "1x" are refused before the conversion. Leading zeros are fine:
// "007" gives 7.
std::optional<int> ParseCount(std::string_view s) {
    if (!IsDigits(s)) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Catches what the digit test lets through: a number too large for int, such as 2147483648
    // with 32 bits, comes back as an out-of-range error and yields no value instead of a wrapped
    // one.
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

bool Allows(const CommandSpec& command, OptionId id) {
    return std::find(command.options.begin(), command.options.end(), id) != command.options.end();
}

// Whole names only, with no abbreviations: "--kick" does not stand for "--kick-auto", and "--ki"
// is unknown. The caller has already cut off any "=value".
const OptionSpec* FindOption(std::string_view name) {
    for (const OptionSpec& o : kOptions) {
        if (name == o.name) {
            return &o;
        }
    }
    return nullptr;
}

// Brackets mark an optional argument, so the one of `autopay` shows as [on|off] and that of `buy`
// as INDEX.
std::string ArgWord(const ArgSpec& a) {
    return a.optional ? "[" + std::string(a.name) + "]" : std::string(a.name);
}

bool TakesPassword(const CommandSpec& command) {
    return std::any_of(command.args.begin(), command.args.end(),
                       [](const ArgSpec& a) { return a.kind == ArgKind::Password; });
}

// Checks the positional arguments against the command's table row.
std::string CheckArgs(const Invocation& inv) {
    // inv.command must not be null; ParseCommandLine calls this only after it has tested that. The
    // result is the error text, empty when the arguments fit.
    const CommandSpec& c = *inv.command;
    const std::size_t required = static_cast<std::size_t>(
        std::count_if(c.args.begin(), c.args.end(), [](const ArgSpec& a) { return !a.optional; }));
    if (inv.args.size() < required) {
        // The number of arguments given is also the index of the first one missing: `signup` with
        // two words has size 2, and row entry 2 is CODE, giving "missing CODE".
        return "missing " + std::string(c.args[inv.args.size()].name);
    }
    if (inv.args.size() > c.args.size()) {
        // Names the first surplus word: `scan` takes none, so `scan x` has its surplus at index 0
        // and complains about "x".
        return "unexpected argument \"" + inv.args[c.args.size()] + "\"";
    }
    // Runs over the words given, not over the row, so an omitted optional argument is simply not
    // looked at. The size test above keeps c.args[i] in range.
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        const ArgSpec& desc = c.args[i];
        const std::string& value = inv.args[i];
        switch (desc.kind) {
            case ArgKind::Index:
                // Besides being digits, an index must fit an int, which lets handlers convert it
                // without a further check.
                if (!ParseCount(value)) {
                    return std::string(desc.name) + " must be a number, not \"" + value + "\"";
                }
                break;
            case ArgKind::Digits:
                // No upper bound here, unlike an index: the value stays text, so long ids pass.
                if (!IsDigits(value)) {
                    return std::string(desc.name) + " must be digits, not \"" + value + "\"";
                }
                break;
            case ArgKind::OnOff:
                if (value != "on" && value != "off") {
                    return "expected on or off, not \"" + value + "\"";
                }
                break;
            // Any text passes, even an empty one. Rules for mobile numbers, codes and passwords
            // belong to the handlers, which report them as bad input.
            case ArgKind::Text:
            case ArgKind::Password:
                break;
        }
    }
    return {};
}

}  // namespace

std::span<const CommandSpec> Commands() {
    return kCommandTable;
}

// The match is exact and case-sensitive. The pointer leads into the static table, so an Invocation
// may keep it for as long as the program runs.
const CommandSpec* FindCommand(std::string_view name) {
    for (const CommandSpec& c : kCommandTable) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

const CommandSpec& CommandFor(CommandId id) {
    for (const CommandSpec& c : kCommandTable) {
        if (c.id == id) {
            return c;
        }
    }
    return kCommandTable[0];  // unreachable: every id has a row
}

const OptionSpec& OptionFor(OptionId id) {
    for (const OptionSpec& o : kOptions) {
        if (o.id == id) {
            return o;
        }
    }
    return kOptions[0];  // unreachable: every id has a row
}

// Options and plain words may be mixed after the command. On an error the result keeps what was
// read so far, which lets RunCli still honour an earlier --json and show the usage of the command
// already found.
ParseResult ParseCommandLine(std::span<const std::string> args) {
    ParseResult r;
    Invocation& inv = r.invocation;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is shorter than two characters and therefore a plain word; the password
        // arguments need it to mean standard input. Any longer word with a leading dash is an
        // option, so "-5" as an argument has to follow "--".
        const bool isOption = !optionsEnded && a.size() > 1 && a[0] == '-';
        if (!isOption) {
            // The first plain word is the command wherever it stands, so --json and --timeout may
            // come before it.
            if (inv.command == nullptr) {
                inv.command = FindCommand(a);
                if (inv.command == nullptr) {
                    r.error = "unknown command \"" + a + "\"";
                    return r;
                }
            } else {
                inv.args.push_back(a);
            }
            continue;
        }
        if (a == "--") {
            // From here on every word is plain, including a second "--", so a password or id that
            // begins with a dash can be given.
            optionsEnded = true;
            continue;
        }
        // "--name=value" is accepted as well as "--name value".
        std::string name = a;
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, and only in words starting with two dashes: "--kick=a=b"
        // gives the name "--kick" and the value "a=b". "--for=" gives an inline value that is
        // present but empty, which is different from having none.
        if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
        }
        const auto takeValue = [&](const char* what) -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 >= args.size()) {
                r.error = name + " needs " + what;
                return std::nullopt;
            }
            // Moves the loop's own index, so the value is not read again as a word of its own. The
            // next word is taken whatever it looks like: in "--kick --json" the client id is
            // "--json".
            return args[++i];
        };
        // A whole number of seconds, at least 1 (--timeout, --for).
        const auto takeSeconds = [&](const std::string& option) -> std::optional<int> {
            const auto value = takeValue("SECONDS");
            if (!value) {
                return std::nullopt;
            }
            const auto seconds = ParseCount(*value);
            // Zero parses as a count but is refused here, as are signs, fractions and values
            // beyond int. The error text set here is what makes the caller's early return a
            // failure.
            if (!seconds || *seconds < 1) {
                r.error =
                    option + " needs a number of seconds (at least 1), not \"" + *value + "\"";
                return std::nullopt;
            }
            return seconds;
        };
        // For options without a value: "--json=1" is an error instead of having its value dropped.
        const auto flag = [&]() {
            if (inlineValue) {
                r.error = name + " takes no value";
                return false;
            }
            return true;
        };
        if (name == "--json") {
            if (!flag()) {
                return r;
            }
            inv.json = true;
        } else if (name == "--help" || name == "-h") {
            if (!flag()) {
                return r;
            }
            inv.help = true;
        } else if (name == "--timeout") {
            const auto seconds = takeSeconds(name);
            if (!seconds) {
                return r;
            }
            // A repeated option simply overwrites the earlier one: "--timeout 5 --timeout 9"
            // leaves 9.
            inv.timeoutSeconds = *seconds;
        } else if (const OptionSpec* option = FindOption(name)) {
            // The command must already be known to look up its options, hence "--yes buy 0" fails
            // with "belongs after a command" while "buy --yes 0" and "buy 0 --yes" both work.
            if (inv.command == nullptr || !Allows(*inv.command, option->id)) {
                r.error = inv.command == nullptr ? name + " belongs after a command"
                                                 : "the command " + std::string(inv.command->name) +
                                                       " takes no option " + name;
                return r;
            }
            switch (option->id) {
                case OptionId::Kick: {
                    const auto value = takeValue("a CLIENTID");
                    if (!value) {
                        return r;
                    }
                    // takeValue counts an empty value as given, as in "--kick=" or an empty word,
                    // so it needs its own test here.
                    if (value->empty()) {
                        r.error = "--kick needs a CLIENTID";
                        return r;
                    }
                    inv.kick = *value;
                    break;
                }
                case OptionId::KickAuto:
                    if (!flag()) {
                        return r;
                    }
                    inv.kickAuto = true;
                    break;
                case OptionId::Yes:
                    if (!flag()) {
                        return r;
                    }
                    inv.yes = true;
                    break;
                case OptionId::For: {
                    const auto seconds = takeSeconds(name);
                    if (!seconds) {
                        return r;
                    }
                    inv.forSeconds = *seconds;
                    break;
                }
            }
        } else {
            r.error = "unknown option " + name;
            return r;
        }
    }
    // Comes before the checks below so that "buy --help" works without an INDEX and "--help"
    // without a command. Errors met inside the loop still win: an unknown command followed by
    // --help is reported as unknown.
    if (inv.help) {
        return r;  // help needs nothing else
    }
    // Reached with no words at all, or with global options only.
    if (inv.command == nullptr) {
        r.error = "no command given";
        return r;
    }
    // Tested after the loop because the two may come in either order. Each is acceptable by itself
    // for the same command, so Allows cannot tell them apart.
    if (inv.kick && inv.kickAuto) {
        r.error = "--kick and --kick-auto exclude each other";
        return r;
    }
    // Last, since the words are complete only now; the empty text CheckArgs returns for a good
    // line is also what marks the whole result as a success.
    r.error = CheckArgs(inv);
    return r;
}

// Built from the row, with options before arguments. For `buy` it ends in "buy [--yes] INDEX", for
// `watch` in "watch [--for SECONDS]".
std::string UsageLine(const CommandSpec& command) {
    std::string line = "usage: tavrinctl [--json] [--timeout SECONDS] " + std::string(command.name);
    for (const OptionId id : command.options) {
        const OptionSpec& o = OptionFor(id);
        line += " [" + std::string(o.name);
        if (o.valueName != nullptr) {
            line += " " + std::string(o.valueName);
        }
        line += "]";
    }
    for (const ArgSpec& a : command.args) {
        line += " " + ArgWord(a);
    }
    return line;
}

std::string OverviewHelp() {
    std::string text =
        "usage: tavrinctl [--json] [--timeout SECONDS] COMMAND [ARGS]\n"
        "\n"
        "The command-line front end of the tavrinnet hotspot client. It shares the settings\n"
        "(and the saved log-in) of the desktop client.\n"
        "\n"
        "Commands:\n";
    // The longest command name sets the column, so a new command needs no change here. At present
    // that is 12 characters ("share-unbind"), and "buy" gets nine blanks.
    std::size_t width = 0;
    for (const CommandSpec& c : kCommandTable) {
        width = std::max(width, std::string_view(c.name).size());
    }
    for (const CommandSpec& c : kCommandTable) {
        std::string name = c.name;
        // resize can only lengthen the name here, because `width` is the maximum over the same
        // table; otherwise it would cut it.
        name.resize(width, ' ');
        text += "  " + name + "  " + c.summary + "\n";
    }
    text +=
        "\n"
        "Options:\n"
        "  --json             print one JSON object instead of lines\n"
        "  --timeout SECONDS  give up waiting for the service after SECONDS (default " +
        std::to_string(kDefaultTimeoutSeconds) +
        ")\n"
        "  --help, -h         this text; with a command, that command's help\n"
        "\n"
        "Exit status: 0 success, 1 the operation failed, 2 usage error.\n"
        "\n" +
        std::string(kPasswordNote);
    return text;
}

// Usage and summary are always there; the detailed help, the options, the log-in note and the
// password note follow only where the row calls for them, each opening with a blank line.
std::string CommandHelp(const CommandSpec& command) {
    std::string text = UsageLine(command) + "\n\n" + command.summary + ".\n";
    if (command.help[0] != '\0') {
        text += "\n" + std::string(command.help);
    }
    if (!command.options.empty()) {
        text += "\nOptions:\n";
        for (const OptionId id : command.options) {
            const OptionSpec& o = OptionFor(id);
            std::string word = o.name;
            if (o.valueName != nullptr) {
                word += " " + std::string(o.valueName);
            }
            // Pads to 18 columns but never cuts: "--kick CLIENTID" has 15 characters and gets
            // three blanks, while a longer word would keep its length and push its help text to
            // the right.
            word.resize(std::max<std::size_t>(word.size(), 18), ' ');
            text += "  " + word + "  " + o.help + "\n";
        }
    }
    if (command.needsLogin) {
        text += "\nNeeds the saved log-in of `tavrinctl login` (or of the desktop client).\n";
    }
    if (TakesPassword(command)) {
        text += "\n" + std::string(kPasswordNote);
    }
    return text;
}

}  // namespace tvl::cli
