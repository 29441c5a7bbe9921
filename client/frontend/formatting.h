// Amounts, dates and times as the windows show them. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tvl::frontend {

// A money amount or price with one decimal ("12.5").
std::string OneDecimal(double value);
// "到期时间:%04d-%02d-%02d" of the local calendar day of `endTime` (Unix seconds).
std::string ExpiryText(std::int64_t endTime);
// "HH:MM:SS" of the local time of `unixSeconds`.
std::string LocalClockTime(std::int64_t unixSeconds);

}  // namespace tvl::frontend
