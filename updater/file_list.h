// The server's file list ("webFileList.ini") and what the updater and TVLrpc read from it:
// sections "MustList" and "DefaultList", each key a file name below the installation folder
// ("\" or "/" between folders), each value 32 hex digits of the file's MD5 and a time text.
//
// Thread safety: pure functions.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini.h"

namespace tvl::updater {

inline constexpr std::string_view kMustList = "MustList";
inline constexpr std::string_view kDefaultList = "DefaultList";
// The replacement program's key (any case); it is staged as "updateTemp/TVLrpc".
inline constexpr std::string_view kReplacementProgram = "TVLrpc";

struct ListEntry {
    std::string key;       // as the list writes it
    std::string expected;  // the value's first 32 characters, upper-cased
    std::string timeText;  // characters 33 to 232 of the value
    // The key as a path below a folder; nullopt when it is refused (absolute, "..", NUL, ...).
    std::optional<std::filesystem::path> relative;
};

// "Config.ini" and "Update.exe" (any case) and keys ending in "\" (folders) are skipped.
bool IsIgnoredKey(std::string_view key);
bool IsReplacementKey(std::string_view key);

// The entries of one section in file order, ignored keys left out.
std::vector<ListEntry> ReadListSection(const platform::IniDocument& list, std::string_view section);

// The address of a file: base + channel + "/" + key with its first space (only that one)
// replaced by "+" ("%", "?" and "#" of the key escaped so they stay in the path).
std::string FileAddress(std::string_view updateBase, std::string_view channel,
                        std::string_view key);

// "YYYY-MM-DD HH:MM:SS" or with "/" between the date's parts; the time may be missing or
// without seconds; blanks around are ignored. Local time, as seconds since 1970; nullopt when
// the text is no such time.
std::optional<std::time_t> ParseTimeText(std::string_view text);
// The local time of `unixSeconds` as "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(std::int64_t unixSeconds);

}  // namespace tvl::updater
