// DOS date-times as the container's stamps carry them: a 32-bit value, the DOS date in the
// high 16 bits (year - 1980, month, day) and the DOS time in the low 16 bits (hour, minute,
// seconds / 2), in local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace tvl::installer {

// Seconds since 1970 for a DOS stamp read as local time (the TZ of the process); nullopt
// for a stamp that names no real date or time.
std::optional<std::time_t> DosStampToUnix(std::uint32_t stamp);
// The DOS stamp of a moment in local time (two-second steps; clamped to 1980..2107).
std::uint32_t UnixToDosStamp(std::time_t seconds);

}  // namespace tvl::installer
