#include "client/hotspot/online_devices.h"

#include "client/core/html_text.h"
#include "client/service/answer.h"
#include "platform/codepage.h"

namespace tvl::hotspot {

std::vector<OnlineDevice> ReadOnlineDevices(std::string_view deviceText) {
    std::vector<OnlineDevice> devices;
    if (deviceText.size() < kKickPrefix.size()) {
        return devices;
    }
    const Json::Value answer =
        service::ParseAnswer(platform::AnsiToUtf8(deviceText.substr(kKickPrefix.size())));
    const Json::Value& list = service::Member(service::Member(answer, "data"), "onlinedevices");
    if (!list.isArray() && !list.isObject()) {
        return devices;
    }
    // Iterators walk an object's members as well as an array's elements (an index on an object
    // would throw).
    for (const Json::Value& device : list) {
        devices.push_back({service::TextOf(service::Member(device, "clientId")),
                           service::TextOf(service::Member(device, "method"))});
    }
    return devices;
}

std::string KickTitle(std::size_t count) {
    return "挤爆了！请换一个设备来吧！您已经有" + std::to_string(count) + "个设备在上网了！";
}

std::string KickRows(const std::vector<OnlineDevice>& devices) {
    std::string rows;
    for (const OnlineDevice& device : devices) {
        const std::string method = core::HtmlEscaped(platform::AnsiToUtf8(device.method));
        const std::string id = core::HtmlEscaped(platform::AnsiToUtf8(device.clientId));
        rows += "<div class=\"phone\"><p>" + method + "</p><div id=\"kick\" name=\"" + id +
                "\" class=\"button_1\" title=\"让它下线\" aria-label=\"让" + method +
                "下线\"></div><div class=\"clear\"></div></div>";
    }
    return rows;
}

}  // namespace tvl::hotspot
