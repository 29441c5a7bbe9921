// Reading the devices on line from the handshake's "kick" result text and building the
// online-devices window's title and rows. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tvl::hotspot {

// What the handshake puts before the networkstatus answer when the device limit is reached.
inline constexpr std::string_view kKickPrefix = "kick";

struct OnlineDevice {
    std::string clientId;  // ANSI; sent back as "off_client"
    std::string method;    // ANSI; the device's display text
};

// `deviceText` is "kick" followed by the networkstatus answer (ANSI). The devices are
// "data"."onlinedevices": an array's elements, or an object's member values in order; a
// non-text "clientId" or "method" reads as empty. An unreadable answer, or a text shorter than
// "kick", gives none.
std::vector<OnlineDevice> ReadOnlineDevices(std::string_view deviceText);

// "挤爆了！请换一个设备来吧！您已经有N个设备在上网了！" (UTF-8).
std::string KickTitle(std::size_t count);

// The list's rows (UTF-8 markup), one per device, each with a kick button ("kick") named after
// the device's client id. Both texts are HTML-escaped: they come from the service.
std::string KickRows(const std::vector<OnlineDevice>& devices);

}  // namespace tvl::hotspot
