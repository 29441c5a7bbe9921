#include "client/ui/windows/kick_window.h"

#include "client/core/client_context.h"
#include "client/hotspot/handshake.h"
#include "client/hotspot/online_devices.h"
#include "platform/codepage.h"

namespace tvl::ui {

CKickWindow::CKickWindow(WindowSystem& system, const CXMLDocument* pack, std::string deviceText,
                         ClientLink client)
    : Window(system, *FindWindowClass("tvlKick"), client.context, pack),
      env_(client.env),
      deviceText_(std::move(deviceText)) {}

void CKickWindow::OnCreate() {
    close_ = Find("close");
    title_ = Find("title");
    deviceList_ = Find("devicelist");
    auto_ = Find("kickauto");
    const auto devices = hotspot::ReadOnlineDevices(deviceText_);
    title_.setText(hotspot::KickTitle(devices.size()));
    const std::string rows = hotspot::KickRows(devices);
    if (!rows.empty()) {
        deviceList_.setHtml(rows, InsertMode::ReplaceContent);
    } else {
        deviceList_.setText("");
    }
}

bool CKickWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                             std::uint32_t /*reason*/) {
    if (event != kButtonPressHandled || !target) {
        return false;
    }
    const bool kick = target.attributeOr("id", "") == "kick";
    if (target != close_ && target != auto_ && !kick) {
        return true;  // anything else: ignored, but handled
    }
    if (acted_) {
        return true;
    }
    acted_ = true;
    bool started = false;
    if (context_ != nullptr && target == auto_) {
        // offClient cleared, the kick handshake without a device to name.
        hotspot::StartNetworkKickAsync(*context_, *env_, std::nullopt, owner());
        started = true;
    } else if (context_ != nullptr && kick) {
        // The exact id the row was built with: the attribute reads back unescaped.
        const std::string id = platform::Utf8ToAnsi(target.attributeOr("name", ""));
        hotspot::StartNetworkKickAsync(*context_, *env_, id, owner());
        started = true;
    }
    PostClose(0, started ? 1 : 0);
    return true;
}

bool RunKickWindow(Window& owner, const CXMLDocument* pack, std::string deviceText,
                   ClientLink client) {
    CKickWindow window(owner.system(), pack, std::move(deviceText), client);
    const ModalResult result =
        RunModal(owner, window, Rect{0, 0, CKickWindow::kSize.x, CKickWindow::kSize.y});
    return result.end == ModalResult::End::Closed && result.lParam == 1;
}

}  // namespace tvl::ui
