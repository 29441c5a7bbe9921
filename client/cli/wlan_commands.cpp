// The wireless commands: the same scan, connect and disconnect the main window runs on its
// one-second timer, on the command's thread. Connecting completes in the system's background,
// so connect and disconnect scan again until the adapter shows the result (within the bound).
#include <chrono>
#include <string>

#include "client/cli/session.h"
#include "client/hotspot/scan.h"
#include "client/hotspot/wlan_context.h"

namespace tvl::cli {

namespace {

// The pause between two scans in RescanUntil. If scans took no time, a bound of 1 s would give six
// of them, at 0, 200, 400, 600, 800 and 1000 ms.
constexpr std::chrono::milliseconds kRescanInterval{200};

struct ScanResult {
    bool adapter = false;  // the scan produced a table at all
    bool connected = false;
};

// Besides the returned flags, a scan refreshes `wlan` in place: the commands read listedNetworks
// and connectedNetwork from it afterwards. The table text serves only to tell whether there is an
// adapter, and connectedRow is not used further.
ScanResult Scan(hotspot::WlanContext& wlan) {
    std::string table;
    std::string connectedRow;
    ScanResult r;
    hotspot::ScanNetworks(wlan, table, connectedRow, r.connected);
    r.adapter = !table.empty();
    return r;
}

std::string SsidOf(const platform::wlan::AvailableNetwork& n) {
    return Utf8(n.ssid.view());
}

Json::Value NetworkJson(const platform::wlan::AvailableNetwork& n, Json::Value index,
                        bool connected) {
    Json::Value v(Json::objectValue);
    v["index"] = std::move(index);
    v["ssid"] = SsidOf(n);
    v["level"] = hotspot::SignalLevel(n.signalQuality);
    v["quality"] = n.signalQuality;
    v["connected"] = connected;
    return v;
}

std::string Row(std::string_view index, int level, const std::string& ssid, bool connected) {
    std::string line(index);
    // Lines the row up with the heading "INDEX  SIGNAL  SSID". Index "3" is padded to 5
    // characters, two spaces put the level at column 7 under SIGNAL, and a level of one digit plus
    // seven spaces puts the name at column 15 under SSID. A longer index is not cut; it shifts the
    // rest.
    line.resize(std::max<std::size_t>(line.size(), 5), ' ');
    line += "  " + std::to_string(level) + "       " + ssid;
    if (connected) {
        line += "  (connected)";
    }
    return line;
}

// Scans until `done` holds or the bound passes. True when it held.
template <typename Done>
bool RescanUntil(Session& s, hotspot::WlanContext& wlan, Done done) {
    platform::Clock& clock = s.window.loop().clock();
    const auto deadline = clock.now() + s.bound();
    for (;;) {
        // The scan comes before the deadline check, so even a bound of zero gets one scan, and a
        // result that shows up in the last scan still counts.
        if (done(Scan(wlan))) {
            return true;
        }
        if (clock.now() >= deadline) {
            return false;
        }
        clock.sleepFor(kRescanInterval);
    }
}

}  // namespace

int RunScan(Session& s) {
    hotspot::WlanContext wlan(s.env);
    const ScanResult r = Scan(wlan);
    s.report.set("adapter", r.adapter);
    Json::Value networks(Json::arrayValue);
    if (!r.adapter) {
        s.report.set("networks", networks);
        s.report.line("no wireless adapter");
        return s.report.succeed();
    }
    s.report.line("INDEX  SIGNAL  SSID");
    if (r.connected) {
        networks.append(NetworkJson(wlan.connectedNetwork, Json::Value(), true));
        s.report.line(Row("-", hotspot::SignalLevel(wlan.connectedNetwork.signalQuality),
                          SsidOf(wlan.connectedNetwork), true));
    }
    for (std::size_t i = 0; i < wlan.listedNetworks.size(); ++i) {
        const auto& n = wlan.listedNetworks[i];
        networks.append(NetworkJson(n, Json::Value(static_cast<Json::UInt>(i)), false));
        s.report.line(
            Row(std::to_string(i), hotspot::SignalLevel(n.signalQuality), SsidOf(n), false));
    }
    if (networks.empty()) {
        s.report.line("(no service network in range)");
    }
    s.report.set("networks", networks);
    return s.report.succeed();
}

int RunConnect(Session& s) {
    const std::size_t index = std::stoul(s.arg(0));
    hotspot::WlanContext wlan(s.env);
    if (!Scan(wlan).adapter) {
        return s.report.fail("no wireless adapter");
    }
    if (index >= wlan.listedNetworks.size()) {
        return s.report.fail("no network with index " + s.arg(0) + " (see tavrinctl scan)");
    }
    const platform::wlan::AvailableNetwork target = wlan.listedNetworks[index];
    s.report.set("ssid", SsidOf(target));
    hotspot::ConnectNetwork(static_cast<int>(index), wlan);
    const bool joined = RescanUntil(s, wlan, [&](const ScanResult& r) {
        return r.connected && wlan.connectedNetwork.ssid == target.ssid;
    });
    if (!joined) {
        return s.report.fail("the adapter did not connect to " + SsidOf(target));
    }
    s.report.line("connected to " + SsidOf(target));
    return s.report.succeed();
}

int RunDisconnect(Session& s) {
    hotspot::WlanContext wlan(s.env);
    if (!Scan(wlan).adapter) {
        return s.report.fail("no wireless adapter");
    }
    hotspot::DisconnectNetwork(wlan);
    if (!RescanUntil(s, wlan, [](const ScanResult& r) { return !r.connected; })) {
        return s.report.fail("the adapter is still connected");
    }
    s.report.line("disconnected");
    return s.report.succeed();
}

}  // namespace tvl::cli
