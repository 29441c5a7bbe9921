/*
 * Converts between packed DOS stamps and Unix time by moving bit fields in and out of a local
 * std::tm, leaving the time zone to the C library.
 */
#include "installer/dos_time.h"

namespace tvl::installer {

std::optional<std::time_t> DosStampToUnix(std::uint32_t stamp) {
    unsigned date = stamp >> 16;
    unsigned time = stamp & 0xffff;
    std::tm tm{};
    // tm_year counts from 1900, hence 80: a field of 44 gives 124, the year 2024.
    tm.tm_year = static_cast<int>((date >> 9) & 0x7f) + 80;
    tm.tm_mon = static_cast<int>((date >> 5) & 0x0f) - 1;
    tm.tm_mday = static_cast<int>(date & 0x1f);
    tm.tm_hour = static_cast<int>((time >> 11) & 0x1f);
    tm.tm_min = static_cast<int>((time >> 5) & 0x3f);
    tm.tm_sec = static_cast<int>(time & 0x1f) * 2;
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59) {
        return std::nullopt;
    }
    tm.tm_isdst = -1;
    // mktime rewrites an impossible date in place, so the copy keeps the day that was asked for.
    std::tm check = tm;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != check.tm_mday) {
        return std::nullopt;  // 31 February and the like
    }
    return t;
}

std::uint32_t UnixToDosStamp(std::time_t seconds) {
    std::tm tm{};
    localtime_r(&seconds, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00:00
    }
    if (year > 2107) {
        year = 2107;
    }
    auto date =
        static_cast<std::uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Halving drops odd seconds: 59 is stored as 29 and reads back as 58.
    auto time = static_cast<std::uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return (date << 16) | time;
}

}  // namespace tvl::installer
