// The radio environment both hotspot scan benchmarks use.
#pragma once

#include <string>

#include "platform/wlan/radio_file.h"

namespace tvl::bench {

// 30 networks as a busy street shows them: 12 of the service (one connected, two also listed
// under a stored profile, two with Chinese names), the rest other people's.
inline tvl::platform::wlan::RadioEnvironment Street() {
    tvl::platform::wlan::RadioEnvironment env{true, "00:11:22:33:44:55", {}};
    for (int i = 0; i < 30; ++i) {
        const bool service = i % 5 < 2 || i == 29;
        std::string ssid =
            service ? "Tavrin-" + std::to_string(i) : "Neighbour-" + std::to_string(i);
        const std::uint32_t quality = static_cast<std::uint32_t>((i * 37) % 101);
        std::uint32_t flags = 0;
        if (i == 5)
            flags = tvl::platform::wlan::kNetworkConnected;
        if (i == 0 || i == 10) {
            env.networks.push_back({ssid, quality, tvl::platform::wlan::kNetworkHasProfile});
        }
        env.networks.push_back({std::move(ssid), quality, flags});
        if (env.networks.size() >= 30)
            break;
    }
    return env;
}

}  // namespace tvl::bench
