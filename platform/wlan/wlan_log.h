// Diagnostic lines of the wireless layer (stderr when TAVRINNET_DEBUG is set). Internal.
#pragma once

#include <string_view>

namespace tvl::platform::wlan {

void LogLine(std::string_view line);

}  // namespace tvl::platform::wlan
