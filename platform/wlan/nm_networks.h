// How the `nm` back end shapes NetworkManager's view of the air into the available-network list:
// one record per SSID (access points of one SSID merged, the strongest one's strength), a record
// per saved profile of that SSID before it, the connected bit on the active access point's SSID.
// Pure: the back end gathers the inputs from libnm's cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wlan/wlan.h"

namespace tvl::platform::wlan {

struct SeenAccessPoint {
    std::string ssid;            // raw bytes; empty for a hidden network
    std::uint32_t strength = 0;  // 0..100 (larger values are read as 100)
    bool adhoc = false;
};

struct SavedProfile {
    std::string name;
    std::string ssid;  // raw bytes
};

// Fills `out` in the order the access points come, by first appearance of each SSID. Hidden
// access points (no SSID) are left out. `activeSsid` is the SSID of the device's active access
// point, or nullptr when there is none.
void BuildAvailableNetworks(const std::vector<SeenAccessPoint>& aps,
                            const std::vector<SavedProfile>& profiles,
                            const std::string* activeSsid, std::vector<AvailableNetwork>& out);

}  // namespace tvl::platform::wlan
