// CMainWindow: the client's only long-lived window ("index.html", 1000 x 702) with the account
// header, the start/stop button, the four tabs, the hotspot list and the tray icon. It owns the
// visible state machine (logged out, logged in, connecting, on line, stopping, failed), starts the
// workers, reacts to their results and runs the other windows modally.
//
// Everything it starts or opens goes through MainWindowActions, so tests record worker starts and
// modal runs; the program passes the real workers and windows.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/client_context.h"
#include "client/ui/framework/tray.h"
#include "client/ui/framework/window.h"

namespace tvl::hotspot {
struct WlanContext;
}

namespace tvl::ui {

class CMainWindow;

// The second start's request to come forward, posted to the main window (payload: the start-up
// notification id of the second start, as a core::MessageText; may be empty).
inline constexpr std::uint32_t kUmShowRequest = platform::kWmUser + 0x200;

// Timers of the main window.
inline constexpr std::uintptr_t kRefreshTimer = 1;  // wireless refresh, 1 s
inline constexpr std::uintptr_t kReportTimer = 2;   // start-up report, 4 h
inline constexpr std::uintptr_t kCheckTimer = 3;    // online check, 1 h

// What the main window starts and opens.
class MainWindowActions {
public:
    virtual ~MainWindowActions() = default;

    // ---- workers (each reports to `window`, 0: to nobody) ----
    virtual void startNodeConfig(platform::WindowId window) = 0;
    virtual void startStartupReport(platform::WindowId window) = 0;
    virtual void startHandshake(platform::WindowId window) = 0;
    // The stop signs with `login`, a copy taken before the window cleared the context's log-in.
    virtual void startStop(platform::WindowId window, const core::LoginState& login) = 0;
    virtual void startOnlineCheck(platform::WindowId window) = 0;
    virtual void startServices(platform::WindowId window) = 0;
    // Asks the session monitor to end; does not wait for it.
    virtual void endMonitor() = 0;

    // ---- windows run modally ----
    // The log-in chain (log-in, registration, password reset) over the main window.
    virtual void runLoginChain(CMainWindow& main) = 0;
    // The message box with a text in the ANSI code page; lParam of the result is 1 for OK.
    virtual ModalResult runMessageBox(Window& owner, std::string_view ansiText) = 0;
    // The online-devices window with the handshake's answer (ANSI); lParam of the result is 1
    // when it started a kick handshake.
    virtual ModalResult runKickWindow(Window& owner, std::string_view answer) = 0;
    virtual void runUserWindow(Window& owner) = 0;
    virtual void runAbout(Window& owner) = 0;
    virtual void runSpeedTest(Window& owner) = 0;
    virtual void runTitleMenu(Window& owner, const Rect& rect) = 0;
    // The tray menu over `owner`, the window covering `main`.
    virtual void runTrayMenu(CMainWindow& main, Window& owner, const Rect& rect) = 0;

    // ---- the tray ----
    virtual std::unique_ptr<TrayIcon> makeTray(platform::WindowId window, int picture) = 0;
    // The tray menu's items for a tray that shows a native menu (labels from "titles.html").
    virtual std::vector<TrayMenuItem> trayMenuItems(CMainWindow& main) = 0;
};

class CMainWindow : public Window {
public:
    // Where the embedded page goes for the navigation and video tabs.
    struct WebAddresses {
        std::string portalUrl;
        std::string videoHost;
    };

    CMainWindow(WindowSystem& system, core::ClientContext* context, const CXMLDocument* pack,
                hotspot::WlanContext* wlan, MainWindowActions& actions, WebAddresses web);
    ~CMainWindow() override;

    // The tab shown: 0 wireless, 1 tools, 2 navigation, 3 video.
    int currentTab() const { return currentTab_; }
    bool loginOnly() const { return loginOnly_; }
    TrayIcon* tray() const { return tray_.get(); }
    // Brings the window (hidden or minimised) forward, and its modal child above it.
    void present(std::string_view startupId = {});

    // The main window's address of the video page.
    static std::string VideoUrl(std::string_view videoHost);

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;
    std::intptr_t OnMessage(platform::Message& msg) override;
    void OnTimer(std::uintptr_t timerId) override;

private:
    enum class Net { Idle, Connecting, Online, Stopping };

    bool loggedIn() const;
    void setTray(int picture);
    void setClass(const Element& e, std::string_view cls);
    void setStartButton(std::string_view cls, bool enabled);
    void hideStatusLines();
    void showAccount();
    void startConnecting();
    void stopOnline(platform::WindowId resultWindow);
    void showTab(int tab);
    void refreshWireless();
    void runLoginChainFrom(bool loginOnly);
    void changeUser(bool fromSignInElsewhere);
    ModalResult messageBox(std::string_view ansiText, std::string_view fallback);

    void onLoginResult(const platform::Message& msg);
    void onNetworkResult(const platform::Message& msg);
    void onStopResult(const platform::Message& msg);
    void onMonitorState(const platform::Message& msg);
    void onTray(const platform::Message& msg);
    void onServicesResult(const platform::Message& msg);
    void onSignedInElsewhere();
    void onKickRequired(const platform::Message& msg);

    hotspot::WlanContext* wlan_;
    MainWindowActions& actions_;
    WebAddresses web_;
    std::unique_ptr<TrayIcon> tray_;
    bool loginOnly_ = false;
    int currentTab_ = 0;
    Net net_ = Net::Idle;
    // What the last refresh put into the page, so an unchanged scan changes nothing.
    std::string lastTable_;
    std::string lastConnectedRow_;
    bool tableShown_ = false;

    Element startnetwork_, close_, min_, loginconfig_, username_, sw_, gj_, dh_, sp_, swpanel_,
        gongjuPage_, videoPage_, titlemenu_, touxiang_, connectok_, daohangPage_, wifipanel_, cesu_,
        kicked_, viplogo_, vipmsg_, browser_;
};

}  // namespace tvl::ui
