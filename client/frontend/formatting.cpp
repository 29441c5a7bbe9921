#include "client/frontend/formatting.h"

#include <cstdio>
#include <ctime>

namespace tvl::frontend {
namespace {

std::tm LocalTm(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string OneDecimal(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

std::string ExpiryText(std::int64_t endTime) {
    const std::tm tm = LocalTm(endTime);
    char buf[64];
    std::snprintf(buf, sizeof buf, "到期时间:%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return buf;
}

std::string LocalClockTime(std::int64_t unixSeconds) {
    const std::tm tm = LocalTm(unixSeconds);
    char buf[32];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

}  // namespace tvl::frontend
