#include "updater/file_list.h"

#include <cstdio>

#include "platform/ascii.h"
#include "platform/folders.h"
#include "updater/confined_io.h"

namespace tvl::updater {
namespace {

// Reads `count` digits at `pos` (1 up to `count` when `exact` is false) into `out`.
bool Digits(std::string_view s, std::size_t& pos, int maxCount, int& out, bool exact = false) {
    int n = 0;
    int value = 0;
    while (pos < s.size() && n < maxCount && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    if (n == 0 || (exact && n != maxCount)) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

bool IsIgnoredKey(std::string_view key) {
    return platform::EqualsNoCase(key, "Config.ini") || platform::EqualsNoCase(key, "Update.exe") ||
           key.ends_with('\\');
}

bool IsReplacementKey(std::string_view key) {
    return platform::EqualsNoCase(key, kReplacementProgram);
}

std::vector<ListEntry> ReadListSection(const platform::IniDocument& list,
                                       std::string_view section) {
    std::vector<ListEntry> entries;
    for (const std::string& key : list.KeyNames(section)) {
        if (IsIgnoredKey(key)) {
            continue;
        }
        const std::string value = list.Get(section, key).value_or("");
        ListEntry e;
        e.key = key;
        e.expected = Upper(value.substr(0, 32));
        e.timeText = value.size() > 32 ? value.substr(32, 200) : std::string();
        e.relative = platform::SafeRelativePath(key);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string FileAddress(std::string_view updateBase, std::string_view channel,
                        std::string_view key) {
    std::string address = std::string(updateBase) + std::string(channel) + "/";
    // The transport escapes the rest of the path; these three would end it or be read as escapes.
    for (char c : key) {
        if (c == '%') {
            address += "%25";
        } else if (c == '?') {
            address += "%3f";
        } else if (c == '#') {
            address += "%23";
        } else {
            address += c;
        }
    }
    if (std::size_t space = address.find(' '); space != std::string::npos) {
        address[space] = '+';
    }
    return address;
}

std::optional<std::time_t> ParseTimeText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, pos, 4, year, true) || pos >= text.size() ||
        (text[pos] != '-' && text[pos] != '/')) {
        return std::nullopt;
    }
    const char sep = text[pos++];
    if (!Digits(text, pos, 2, month) || pos >= text.size() || text[pos++] != sep ||
        !Digits(text, pos, 2, day)) {
        return std::nullopt;
    }
    if (pos < text.size()) {
        if (text[pos] != ' ') {
            return std::nullopt;
        }
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        if (!Digits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' ||
            !Digits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (pos < text.size() && (text[pos++] != ':' || !Digits(text, pos, 2, second))) {
            return std::nullopt;
        }
        if (pos != text.size()) {
            return std::nullopt;
        }
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) && !(year == 1969 || year == 1970)) {
        return std::nullopt;
    }
    return t;
}

std::string FormatLocalTime(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace tvl::updater
