/*
 * Prints each line with an explicit length, because a string_view need not end in a null byte.
 */
#include "platform/wlan/wlan_log.h"

#include <cstdio>
#include <cstdlib>

namespace tvl::platform::wlan {

void LogLine(std::string_view line) {
    if (std::getenv("TAVRINNET_DEBUG") == nullptr)
        return;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace tvl::platform::wlan
