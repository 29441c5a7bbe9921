#include "client/ui/windows/main_window_actions.h"

#include <chrono>

#include "client/billing/current_service.h"
#include "client/hotspot/handshake.h"
#include "client/hotspot/network_stop.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/account.h"
#include "client/service/node_config.h"
#include "client/ui/windows/kick_window.h"
#include "client/ui/windows/login_chain.h"
#include "client/ui/windows/msg_window.h"
#include "client/ui/windows/user_window.h"
#include "platform/log.h"

namespace tvl::ui {

namespace {

// Windows whose classes have not landed yet: the run is logged and reported as failed.
ModalResult NotAvailable(std::string_view window) {
    platform::DebugLogF("main window: %.*s is not available in this build",
                        static_cast<int>(window.size()), window.data());
    return ModalResult{};
}

}  // namespace

ClientMainWindowActions::ClientMainWindowActions(core::ClientContext& context,
                                                 const CXMLDocument* pack, TrayMaker makeTray)
    : context_(context), pack_(pack), makeTray_(std::move(makeTray)) {}

void ClientMainWindowActions::startNodeConfig(platform::WindowId window) {
    service::RefreshProxyNodeAsync(context_, window);
}
void ClientMainWindowActions::startStartupReport(platform::WindowId window) {
    service::ReportAppStartAsync(context_, window);
}
void ClientMainWindowActions::startHandshake(platform::WindowId window) {
    hotspot::StartNetworkAsync(context_, window);
}
void ClientMainWindowActions::startStop(platform::WindowId window, const core::LoginState& login) {
    hotspot::StopNetworkAsync(context_, window, login);
}
void ClientMainWindowActions::startOnlineCheck(platform::WindowId window) {
    service::CheckOnlineAsync(context_, window);
}
void ClientMainWindowActions::startServices(platform::WindowId window) {
    billing::RefreshServiceAsync(context_, window, 0);
}
void ClientMainWindowActions::endMonitor() {
    hotspot::StopSessionMonitor(context_, std::chrono::milliseconds(0));
}

void ClientMainWindowActions::runLoginChain(CMainWindow& main) {
    RunLoginChain(main, &context_, pack_);
}
ModalResult ClientMainWindowActions::runMessageBox(Window& owner, std::string_view ansiText) {
    const int r = ShowMessageBox(owner, pack_, ansiText, &context_);
    return ModalResult{ModalResult::End::Closed, 0, r};
}
ModalResult ClientMainWindowActions::runKickWindow(Window& owner, std::string_view answer) {
    const bool started = RunKickWindow(owner, pack_, std::string(answer), context_);
    return ModalResult{ModalResult::End::Closed, 0, started ? 1 : 0};
}
void ClientMainWindowActions::runUserWindow(Window& owner) {
    CUserWindow window(owner.system(), &context_, pack_);
    RunModal(owner, window, Rect{0, 0, CUserWindow::kSize.x, CUserWindow::kSize.y});
}
void ClientMainWindowActions::runAbout(Window& /*owner*/) {
    NotAvailable("the about window");
}
void ClientMainWindowActions::runSpeedTest(Window& /*owner*/) {
    NotAvailable("the speed test");
}
void ClientMainWindowActions::runTitleMenu(Window& /*owner*/, const Rect& /*rect*/) {
    NotAvailable("the title menu");
}
void ClientMainWindowActions::runTrayMenu(Window& /*owner*/, const Rect& /*rect*/) {
    NotAvailable("the tray menu");
}

std::unique_ptr<TrayIcon> ClientMainWindowActions::makeTray(platform::WindowId window,
                                                            int picture) {
    return makeTray_ ? makeTray_(window, picture) : nullptr;
}

std::vector<TrayMenuItem> ClientMainWindowActions::trayMenuItems(CMainWindow& main) {
    // Until the tray menu's own actions land: bring the window back, which a tray must offer.
    return {TrayMenuItem{"显示主界面", [&main] { main.present(); }}};
}

}  // namespace tvl::ui
