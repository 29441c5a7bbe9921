#include "platform/desktop_entry.h"

#include <algorithm>

namespace tvl::platform {
namespace {

constexpr std::string_view kCommandKey = "X-Tavrinnet-Command=";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Characters that need a backslash inside a quoted Exec argument.
bool EscapedInQuotes(char c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// Arguments separated by blanks outside double quotes. An Exec line (`exec`) also has "%%" for
// "%" and, inside quotes, a backslash before each character of EscapedInQuotes. A command line
// keeps backslashes as they are, except before a double quote (the Windows rule): there each
// pair is one backslash, and an odd one makes the quote a character of the argument.
std::vector<std::string> SplitArguments(std::string_view text, bool exec) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hasNext = i + 1 < text.size();
        if (exec && c == '%' && hasNext && text[i + 1] == '%') {
            current += '%';
            inArg = true;
            ++i;
        } else if (exec && quoted && c == '\\' && hasNext && EscapedInQuotes(text[i + 1])) {
            current += text[++i];
        } else if (!exec && c == '\\') {
            const std::size_t end = std::min(text.find_first_not_of('\\', i), text.size());
            const std::size_t run = end - i;
            const bool beforeQuote = end < text.size() && text[end] == '"';
            current.append(beforeQuote ? run / 2 : run, '\\');
            inArg = true;
            i += run - 1;
            if (beforeQuote && run % 2 == 1) {
                current += '"';
                ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (IsBlank(c) && !quoted) {
            if (inArg) {
                args.push_back(std::move(current));
                current.clear();
                inArg = false;
            }
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) {
        args.push_back(std::move(current));
    }
    return args;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command) {
    return SplitArguments(command, false);
}

std::string QuoteCommandArgument(std::string_view arg) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote gets one of its own.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');  // they stand before the closing quote
    out += '"';
    return out;
}

std::string DesktopExecValue(std::string_view command) {
    std::string exec;
    for (const std::string& arg : SplitCommandLine(command)) {
        if (!exec.empty()) {
            exec += ' ';
        }
        exec += '"';
        for (char c : arg) {
            if (EscapedInQuotes(c)) {
                exec += '\\';
            }
            // A literal "%" is "%%" in Exec: the desktop expands field codes before quoting.
            exec += c == '%' ? std::string("%%") : std::string(1, c);
        }
        exec += '"';
    }
    return EscapeDesktopString(exec);
}

std::vector<std::string> ParseDesktopExecValue(std::string_view value) {
    return SplitArguments(UnescapeDesktopString(value), true);
}

std::string EscapeDesktopString(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeDesktopString(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n == 's' ? ' ' : n;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatDesktopEntry(std::string_view name, std::string_view command) {
    return "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopString(name) +
           "\nExec=" + DesktopExecValue(command) + "\n" + std::string(kCommandKey) +
           EscapeDesktopString(command) + "\nX-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> ReadDesktopEntryCommand(std::string_view text) {
    std::optional<std::string> exec;
    std::optional<std::string> command;
    bool inEntry = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") {
            return std::nullopt;
        }
        if (line.substr(0, 5) == "Exec=" && !exec) {
            exec = std::string(line.substr(5));
        } else if (line.substr(0, kCommandKey.size()) == kCommandKey && !command) {
            command = UnescapeDesktopString(line.substr(kCommandKey.size()));
        }
    }
    if (!exec) {
        return std::nullopt;
    }
    if (command && ParseDesktopExecValue(*exec) == SplitCommandLine(*command)) {
        return command;
    }
    // Written by someone else (or edited): the Exec line itself, its escapes undone.
    std::string line = UnescapeDesktopString(*exec);
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        out += line[i];
        if (line[i] == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            ++i;
        }
    }
    return out;
}

}  // namespace tvl::platform
