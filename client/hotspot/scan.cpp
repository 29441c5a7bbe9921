#include "client/hotspot/scan.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ascii.h"
#include "platform/codepage.h"

namespace tvl::hotspot {
namespace wlan = platform::wlan;
namespace {

constexpr std::string_view kServiceMark = "tavrin";
constexpr std::string_view kTableOpen = "<table id=\"wifitable\">";
constexpr std::string_view kTableClose = "</table>";

// Row templates, split around their arguments. The runs of tabs and blanks are part of them.
constexpr std::string_view kConnectedRow[] = {
    "<tr title=\"",
    "\">                                <td class=\"one\"><p>&nbsp;",
    "</p></td>                                <td class=\"two\"><img class=\"hide\" "
    "src=\"images/suo.png\"></td>                                <td class=\"two three\"><img "
    "src=\"images/wifilogo",
    ".png\"></td>                                <td class=\"two2\"><div class=\"close "
    "mydiv\"><p>断开</p></div></td>                            </tr>",
};
constexpr std::string_view kAvailableRow[] = {
    "<tr title=\"",
    "\">\t\t\t\t\t\t\t\t<td class=\"one\"><p>&nbsp;",
    "</p></td>\t\t\t\t\t\t\t\t<td class=\"two\"><img class=\"hide\" "
    "src=\"images/suo.png\"></td>                                <td class=\"two three\"><img "
    "src=\"images/wifilogo",
    ".png\"></td>\t\t\t\t\t\t\t\t<td class=\"two2\"><div id='",
    "' class=\"open mydiv\"><p>连接</p></div></td>                            </tr>",
};

// The SSID as text: its bytes up to the length (at most 32) or a NUL byte, whichever is first.
std::string_view SsidText(const wlan::Ssid& ssid) {
    const std::string_view bytes = ssid.view();
    return bytes.substr(0, bytes.find('\0'));
}

// SSID bytes (ANSI code page) as UTF-8 for the markup. Most SSIDs are ASCII, which every ANSI
// code page we run on (UTF-8, GBK) shares with UTF-8: those skip the converter, which the scan
// would otherwise open a dozen times a second.
std::string SsidToUtf8(std::string_view ssid) {
    const bool ascii = std::all_of(ssid.begin(), ssid.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(ssid) : platform::AnsiToUtf8(ssid);
}

bool ContainsServiceMark(std::string_view lowerSsid) {
    return lowerSsid.find(kServiceMark) != std::string_view::npos;
}

// The part of a row template up to and including the level: SSID (tooltip), SSID (text), level.
void AppendRow(std::string& out, const std::string_view* parts, std::string_view ssid, int level) {
    out += parts[0];
    AppendHtmlEscaped(out, ssid);
    out += parts[1];
    AppendHtmlEscaped(out, ssid);
    out += parts[2];
    out += std::to_string(level);
    out += parts[3];
}

// The open handle and the first interface, for one operation; the handle closes with it.
struct Session {
    std::unique_ptr<wlan::ClientHandle> handle;
    std::string interfaceId;

    bool open(WlanContext& ctx) {
        handle = ctx.backend->open(kWlanClientVersion);
        if (!handle)
            return false;
        std::vector<wlan::InterfaceInfo> interfaces;
        if (handle->enumInterfaces(interfaces) != wlan::Status::Ok || interfaces.empty()) {
            return false;
        }
        interfaceId = std::move(interfaces.front().id);
        return true;
    }
};

}  // namespace

bool IsServiceNetwork(std::string_view ssid) {
    const std::string lower = platform::AsciiLower(ssid);
    return ContainsServiceMark(lower);
}

int SignalLevel(std::uint32_t quality) {
    return static_cast<int>((std::min<std::uint32_t>(quality, 100) + 24) / 25);
}

void AppendConnectedRow(std::string& out, std::string_view ssid, int level) {
    AppendRow(out, kConnectedRow, ssid, level);
}

void AppendAvailableRow(std::string& out, std::string_view ssid, int level, std::size_t index) {
    AppendRow(out, kAvailableRow, ssid, level);
    out += std::to_string(index);
    out += kAvailableRow[4];
}

void ScanNetworks(WlanContext& ctx, std::string& tableHtml, std::string& connectedRowHtml,
                  bool& connected) {
    connected = false;
    Session session;
    if (!session.open(ctx))
        return;

    tableHtml.assign(kTableOpen);
    std::vector<wlan::AvailableNetwork> networks;
    if (session.handle->getAvailableNetworks(session.interfaceId,
                                             wlan::kIncludeAllManualHiddenProfiles,
                                             networks) == wlan::Status::Ok) {
        ctx.listedNetworks.clear();
        std::string connectedLower;  // the connected service network's SSID, lower case
        std::string lower;
        for (const wlan::AvailableNetwork& record : networks) {
            const std::string_view ssid = SsidText(record.ssid);
            lower = platform::AsciiLower(ssid);
            const bool service = ContainsServiceMark(lower);
            if ((record.flags & wlan::kNetworkConnected) != 0) {
                // A connected record is never offered for connection.
                if (service && !connected) {
                    const std::string utf8 = SsidToUtf8(ssid);
                    connectedRowHtml.clear();
                    AppendConnectedRow(connectedRowHtml, utf8, SignalLevel(record.signalQuality));
                    ctx.connectedNetwork = record;
                    connected = true;
                    connectedLower = lower;
                }
            } else if ((record.flags & wlan::kNetworkHasProfile) == 0 && service &&
                       lower != connectedLower) {
                // Entries of stored profiles are skipped: the system lists the same network
                // again without its profile, and that entry is the one offered.
                const std::string utf8 = SsidToUtf8(ssid);
                AppendAvailableRow(tableHtml, utf8, SignalLevel(record.signalQuality),
                                   ctx.listedNetworks.size());
                ctx.listedNetworks.push_back(record);
            }
        }
    }
    tableHtml += kTableClose;
}

void ConnectNetwork(int index, WlanContext& ctx) {
    if (index < 0 || static_cast<std::size_t>(index) >= ctx.listedNetworks.size())
        return;
    Session session;
    if (!session.open(ctx))
        return;
    const wlan::AvailableNetwork& target = ctx.listedNetworks[static_cast<std::size_t>(index)];
    session.handle->disconnect(session.interfaceId);
    wlan::ConnectionParams params;
    params.mode = wlan::ConnectionMode::DiscoveryUnsecure;
    params.ssid = target.ssid;
    params.bssType = target.bssType;
    params.flags = 0;
    session.handle->connect(session.interfaceId, params);
}

void DisconnectNetwork(WlanContext& ctx) {
    Session session;
    if (!session.open(ctx))
        return;
    session.handle->disconnect(session.interfaceId);
}

}  // namespace tvl::hotspot
