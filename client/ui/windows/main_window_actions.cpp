#include "client/ui/windows/main_window_actions.h"

#include <chrono>

#include "client/billing/current_service.h"
#include "client/hotspot/handshake.h"
#include "client/hotspot/network_stop.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/account.h"
#include "client/service/node_config.h"
#include "client/ui/engine/dom.h"
#include "client/ui/windows/about_window.h"
#include "client/ui/windows/cesu_window.h"
#include "client/ui/windows/kick_window.h"
#include "client/ui/windows/login_chain.h"
#include "client/ui/windows/msg_window.h"
#include "client/ui/windows/title_menu_window.h"
#include "client/ui/windows/tray_actions.h"
#include "client/ui/windows/tray_menu_window.h"
#include "client/ui/windows/user_window.h"

namespace tvl::ui {

ClientMainWindowActions::ClientMainWindowActions(ClientLink client, const CXMLDocument* pack,
                                                 TrayMaker makeTray)
    : client_(client),
      context_(*client.context),
      env_(*client.env),
      pack_(pack),
      makeTray_(std::move(makeTray)) {}

void ClientMainWindowActions::startNodeConfig(platform::WindowId window) {
    service::RefreshProxyNodeAsync(context_, env_, window);
}
void ClientMainWindowActions::startStartupReport(platform::WindowId window) {
    service::ReportAppStartAsync(context_, env_, window);
}
void ClientMainWindowActions::startHandshake(platform::WindowId window) {
    hotspot::StartNetworkAsync(context_, env_, window);
}
void ClientMainWindowActions::startStop(platform::WindowId window, const core::LoginState& login) {
    hotspot::StopNetworkAsync(context_, env_, window, login);
}
void ClientMainWindowActions::startOnlineCheck(platform::WindowId window) {
    service::CheckOnlineAsync(context_, env_, window);
}
void ClientMainWindowActions::startServices(platform::WindowId window) {
    billing::RefreshServiceAsync(context_, env_, window, 0);
}
void ClientMainWindowActions::endMonitor() {
    hotspot::StopSessionMonitor(context_, std::chrono::milliseconds(0));
}

void ClientMainWindowActions::runLoginChain(CMainWindow& main) {
    RunLoginChain(main, client_, pack_);
}
ModalResult ClientMainWindowActions::runMessageBox(Window& owner, std::string_view ansiText) {
    const int r = ShowMessageBox(owner, pack_, ansiText, &context_);
    return ModalResult{ModalResult::End::Closed, 0, r};
}
ModalResult ClientMainWindowActions::runKickWindow(Window& owner, std::string_view answer) {
    const bool started = RunKickWindow(owner, pack_, std::string(answer), client_);
    return ModalResult{ModalResult::End::Closed, 0, started ? 1 : 0};
}
void ClientMainWindowActions::runUserWindow(Window& owner) {
    CUserWindow window(owner.system(), client_, pack_);
    RunModal(owner, window, Rect{0, 0, CUserWindow::kSize.x, CUserWindow::kSize.y});
}
void ClientMainWindowActions::runAbout(Window& owner) {
    RunAboutWindow(owner, pack_, &context_);
}
void ClientMainWindowActions::runSpeedTest(Window& owner) {
    RunCeSuWindow(owner, pack_, &context_);
}
void ClientMainWindowActions::runTitleMenu(Window& owner, const Rect& /*rect*/) {
    // The menu places itself at the cursor with the same rectangle.
    RunTitleMenu(owner, pack_, &context_);
}
void ClientMainWindowActions::runTrayMenu(CMainWindow& main, Window& /*owner*/,
                                          const Rect& /*rect*/) {
    // The menu finds the window covering the main window itself.
    RunTrayMenu(main, pack_, &context_);
}

std::unique_ptr<TrayIcon> ClientMainWindowActions::makeTray(platform::WindowId window,
                                                            int picture) {
    return makeTray_ ? makeTray_(window, picture) : nullptr;
}

std::vector<TrayMenuItem> ClientMainWindowActions::trayMenuItems(CMainWindow& main) {
    // The labels are the tray menu page's, so both menus read the same.
    Document page;
    if (pack_ != nullptr) {
        if (auto bytes = pack_->Lookup("titles.html")) {
            page.load(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
    }
    std::vector<TrayMenuItem> items;
    for (const char* id : {"showmainwnd", "goweb", "quit"}) {
        const Element e = page.findById(id);
        const std::optional<TrayAction> action = TrayActionOf(id);
        if (e && action) {
            items.push_back(
                TrayMenuItem{e.text(), [&main, a = *action] { RunTrayAction(a, main); }});
        }
    }
    return items;
}

}  // namespace tvl::ui
