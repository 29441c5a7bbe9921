// The main window's actions in the program: the real workers, the windows it runs modally and
// the desktop's tray (made by the display back end the program chose).
//
// UI thread only.
#pragma once

#include <functional>

#include "client/ui/windows/client_link.h"
#include "client/ui/windows/main_window.h"

namespace tvl::ui {

class ClientMainWindowActions : public MainWindowActions {
public:
    using TrayMaker = std::function<std::unique_ptr<TrayIcon>(platform::WindowId, int picture)>;

    // `client` holds the client's context and the workers' environment (neither null).
    ClientMainWindowActions(ClientLink client, const CXMLDocument* pack, TrayMaker makeTray);

    void startNodeConfig(platform::WindowId window) override;
    void startStartupReport(platform::WindowId window) override;
    void startHandshake(platform::WindowId window) override;
    void startStop(platform::WindowId window, const core::LoginState& login) override;
    void startOnlineCheck(platform::WindowId window) override;
    void startServices(platform::WindowId window) override;
    void endMonitor() override;

    void runLoginChain(CMainWindow& main) override;
    ModalResult runMessageBox(Window& owner, std::string_view ansiText) override;
    ModalResult runKickWindow(Window& owner, std::string_view answer) override;
    void runUserWindow(Window& owner) override;
    void runAbout(Window& owner) override;
    void runSpeedTest(Window& owner) override;
    void runTitleMenu(Window& owner, const Rect& rect) override;
    void runTrayMenu(CMainWindow& main, Window& owner, const Rect& rect) override;

    std::unique_ptr<TrayIcon> makeTray(platform::WindowId window, int picture) override;
    std::vector<TrayMenuItem> trayMenuItems(CMainWindow& main) override;

private:
    ClientLink client_;
    core::ClientContext& context_;
    const service::WorkerEnv& env_;
    const CXMLDocument* pack_;
    TrayMaker makeTray_;
};

}  // namespace tvl::ui
