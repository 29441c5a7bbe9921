// Freedesktop desktop entries (.desktop files) as the registry's Run values and the programs'
// shortcuts use them. A command is a Windows-style command line: arguments separated by blanks,
// double quotes group an argument, and a backslash before a double quote escapes it
// (QuoteCommandArgument). In the Exec line every argument is quoted, and "$", "`", "\"" and "\\"
// inside it are escaped, so install paths with such characters start the right file.
//
// Pure functions over strings; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::platform {

// The arguments of a command line: split on blanks outside double quotes; quotes are removed,
// and backslashes before a double quote are read as the Windows command line reads them.
std::vector<std::string> SplitCommandLine(std::string_view command);
// `arg` as one quoted argument of a command line: SplitCommandLine gives it back unchanged,
// whatever it holds ("/opt/a\"b/x" for a folder named with a double quote).
std::string QuoteCommandArgument(std::string_view arg);

// The value of an Exec key (as written in the file) that runs `command`'s arguments.
std::string DesktopExecValue(std::string_view command);
// The arguments of an Exec value as the desktop reads them back.
std::vector<std::string> ParseDesktopExecValue(std::string_view value);

// A string value with its escapes ("\\", "\n", "\r", "\t"), and back ("\s" is a space).
std::string EscapeDesktopString(std::string_view text);
std::string UnescapeDesktopString(std::string_view value);

// An application entry named `name` that runs `command`. The command itself is kept beside the
// Exec line so that reading the entry gives back exactly what was written.
std::string FormatDesktopEntry(std::string_view name, std::string_view command);
// The command of an application entry; nullopt when the entry has no Exec line or is switched
// off (Hidden=true, X-GNOME-Autostart-enabled=false).
std::optional<std::string> ReadDesktopEntryCommand(std::string_view text);

}  // namespace tvl::platform
