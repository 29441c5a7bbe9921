// Wireless scan and connect: lists the service's own hotspots as HTML table rows for the main
// window, and connects to or disconnects from one. Runs synchronously on the UI thread; results
// of connect and disconnect show up in the next scan.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/html_text.h"
#include "client/hotspot/wlan_context.h"

namespace tvl::hotspot {

// The client version asked for when opening the wireless service.
inline constexpr std::uint32_t kWlanClientVersion = 1;

// Fills `tableHtml` with "<table id=\"wifitable\">", one row per service network offered for
// connection, "</table>", and, when a service network is connected, `connectedRowHtml` with its
// row and `connected` with true (UTF-8 markup). `connected` is set to false on entry. Without a
// wireless service or interface both strings are left as they are.
void ScanNetworks(WlanContext& ctx, std::string& tableHtml, std::string& connectedRowHtml,
                  bool& connected);

// Connects the first interface to ctx.listedNetworks[index] (dropping the current network
// first). Out-of-range indexes do nothing; failures are ignored.
void ConnectNetwork(int index, WlanContext& ctx);

// Disconnects the first interface. Failures are ignored.
void DisconnectNetwork(WlanContext& ctx);

// Parts of the scan, exposed for tests.

// A service network's SSID contains "tavrin", compared with A-Z folded to lower case.
bool IsServiceNetwork(std::string_view ssid);
// quality / 25 rounded up: 0 -> 0, 1..25 -> 1, 26..50 -> 2, 51..75 -> 3, 76..100 -> 4.
int SignalLevel(std::uint32_t quality);
// "&", "<", ">" and the double quote as entities; everything else as it is.
using core::AppendHtmlEscaped;
// The rows, from the SSID as UTF-8 text (escaped here).
void AppendConnectedRow(std::string& out, std::string_view ssid, int level);
void AppendAvailableRow(std::string& out, std::string_view ssid, int level, std::size_t index);

}  // namespace tvl::hotspot
