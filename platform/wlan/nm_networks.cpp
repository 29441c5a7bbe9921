#include "platform/wlan/nm_networks.h"

#include <algorithm>

namespace tvl::platform::wlan {

void BuildAvailableNetworks(const std::vector<SeenAccessPoint>& aps,
                            const std::vector<SavedProfile>& profiles,
                            const std::string* activeSsid, std::vector<AvailableNetwork>& out) {
    out.clear();
    // First pass: one record per SSID, holding the strongest access point's strength and mode.
    // Thirty access points make this quadratic search cheaper than any map.
    for (const SeenAccessPoint& ap : aps) {
        if (ap.ssid.empty() || ap.ssid.size() > kMaxSsidBytes)
            continue;
        const std::uint32_t quality = std::min<std::uint32_t>(ap.strength, 100);
        const BssType bss = ap.adhoc ? BssType::Independent : BssType::Infrastructure;
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const AvailableNetwork& n) { return n.ssid.view() == ap.ssid; });
        if (it != out.end()) {
            if (quality > it->signalQuality) {
                it->signalQuality = quality;
                it->bssType = bss;
            }
            continue;
        }
        AvailableNetwork& n = out.emplace_back();
        n.ssid.assign(ap.ssid);
        n.bssType = bss;
        n.signalQuality = quality;
        n.flags = activeSsid && *activeSsid == ap.ssid ? kNetworkConnected : 0;
    }
    if (profiles.empty())
        return;
    // Second pass: each network's profile records go right before it, as the system lists them.
    std::vector<AvailableNetwork> plain(out.begin(), out.end());
    out.clear();
    for (AvailableNetwork& n : plain) {
        for (const SavedProfile& p : profiles) {
            if (p.ssid != n.ssid.view())
                continue;
            AvailableNetwork& rec = out.emplace_back(n);
            rec.profileName = p.name;
            rec.flags |= kNetworkHasProfile;
        }
        out.push_back(std::move(n));
    }
}

}  // namespace tvl::platform::wlan
