// The main window on the headless back end and a virtual clock, with the shipped UI pack, a
// context in a temporary folder, a sim radio file, and actions that record what the window
// starts and opens.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/frontend/results.h"
#include "client/hotspot/wlan_context.h"
#include "client/ui/framework/headless_host.h"
#include "client/ui/framework/tray.h"
#include "client/ui/windows/main_window.h"
#include "platform/clock.h"
#include "platform/message_queue.h"
#include "platform/wlan/radio_file.h"
#include "platform/wlan/wlan.h"
#include "tests/support/temp_dir.h"

namespace tvl::ui::testing {

// What the window asked for, in order: "handshake", "stop(window,session)", "box:TEXT", ...
class RecordingActions : public MainWindowActions {
public:
    // One entry per request, added before any hook runs, so whatever a hook sets off is listed
    // after the call that led to it.
    std::vector<std::string> calls;
    // Grows together with the "stop" and "stop-silent" entries: the n-th login belongs to the n-th
    // of these.
    std::vector<core::LoginState> stopLogins;
    // Not owned: makeTray hands the icon to its caller and keeps this pointer for the tests. It is
    // valid only as long as that icon lives, and a later makeTray replaces it.
    HeadlessTray* tray = nullptr;
    // Read once, when makeTray builds the icon. A change after that does not affect an icon that
    // already exists.
    bool trayHost = true;  // the tray reports shown()
    Rect lastMenuRect;
    platform::WindowId lastMenuOwner = 0;

    // What the modal windows do (defaults: close with (0, 0)).
    std::function<void(CMainWindow&)> loginChain;
    // Receives the text as the window passed it, while the entry in calls holds the converted
    // UTF-8. An empty hook means the box closes at once with (0, 0).
    std::function<ModalResult(std::string_view)> messageBox;
    std::function<ModalResult(std::string_view)> kickWindow;

    // Compares whole entries, not prefixes: "box" does not match "box:TEXT", so a test has to give
    // the full text.
    std::size_t count(std::string_view call) const {
        std::size_t n = 0;
        for (const auto& c : calls) {
            n += c == call ? 1 : 0;
        }
        return n;
    }
    bool has(std::string_view call) const { return count(call) > 0; }

    void startNodeConfig(platform::WindowId) override { calls.push_back("nodeconfig"); }
    void startStartupReport(platform::WindowId) override { calls.push_back("report"); }
    void startHandshake(platform::WindowId) override { calls.push_back("handshake"); }
    void startStop(platform::WindowId window, const core::LoginState& login) override {
        // A window id of 0 means nobody is to be told of the result; the two labels let a test
        // tell such a stop from one that reports back.
        calls.push_back(window != 0 ? "stop" : "stop-silent");
        stopLogins.push_back(login);
    }
    void startOnlineCheck(platform::WindowId) override { calls.push_back("onlinecheck"); }
    void startServices(platform::WindowId) override { calls.push_back("services"); }
    void endMonitor() override { calls.push_back("endmonitor"); }

    void runLoginChain(CMainWindow& main) override {
        calls.push_back("loginchain");
        if (loginChain) {
            loginChain(main);
        }
    }
    ModalResult runMessageBox(Window&, std::string_view text) override {
        calls.push_back("box:" + frontend::Utf8(text));
        return messageBox ? messageBox(text) : Closed(0, 0);
    }
    // Unlike the message box's text, the answer is recorded byte for byte, without conversion.
    ModalResult runKickWindow(Window&, std::string_view answer) override {
        calls.push_back("kick:" + std::string(answer));
        return kickWindow ? kickWindow(answer) : Closed(0, 0);
    }
    void runUserWindow(Window&) override { calls.push_back("user"); }
    void runAbout(Window&) override { calls.push_back("about"); }
    void runSpeedTest(Window&) override { calls.push_back("cesu"); }
    // No menu is run; the call returns at once and leaves the owner and the rectangle for the test
    // to check. The tray menu shares these two fields, so they describe whichever menu was asked
    // for last.
    void runTitleMenu(Window& owner, const Rect& rect) override {
        calls.push_back("titlemenu");
        lastMenuOwner = owner.id();
        lastMenuRect = rect;
    }
    void runTrayMenu(CMainWindow&, Window& owner, const Rect& rect) override {
        calls.push_back("traymenu");
        lastMenuOwner = owner.id();
        lastMenuRect = rect;
    }
    std::unique_ptr<TrayIcon> makeTray(platform::WindowId window, int picture) override {
        auto t = std::make_unique<Tray>(window, core::UM_TRAY, picture, trayHost);
        tray = t.get();
        return t;
    }
    std::vector<TrayMenuItem> trayMenuItems(CMainWindow&) override { return {}; }

    static ModalResult Closed(std::uintptr_t w, std::intptr_t l) {
        return ModalResult{ModalResult::End::Closed, w, l};
    }

private:
    class Tray : public HeadlessTray {
    public:
        Tray(platform::WindowId w, std::uint32_t m, int p, bool host)
            : HeadlessTray(w, m, p), host_(host) {}
        // Without a host the icon reports that it is not shown, whatever the base class says, so a
        // test can play a desktop that has no tray.
        bool shown() const override { return host_ && HeadlessTray::shown(); }

    private:
        bool host_;
    };
};

inline constexpr const char* kMobile = "13800138000";

// The order of the members matters: the loop needs the clock, the back end the loop and the window
// system the back end, and each is built from the one before. The main window comes after
// everything it is given. A test prepares the state, calls Create, then drives the window through
// Click, Post and Advance, each of which pumps the messages before it returns.
struct MainWindowTest : ::testing::Test {
    test::TempDir dir;
    platform::VirtualClock clock;
    platform::MessageLoop loop{clock};
    HeadlessWindowBackend backend{loop};
    WindowSystem system{backend};
    CXMLDocument pack{std::filesystem::path(TVL_UI_PACK_FILE)};
    std::unique_ptr<core::ClientContext> ctx;
    std::filesystem::path radio = dir / "radio.json";
    std::unique_ptr<platform::wlan::Backend> wlanBackend;
    std::unique_ptr<hotspot::WlanContext> wlan;
    RecordingActions actions;
    std::unique_ptr<CMainWindow> main;
    bool quitSeen = false;

    // The folders are made before the context that is given their paths, and the radio file is
    // written before the back end that is opened on it.
    MainWindowTest() {
        std::filesystem::create_directories(dir / "settings");
        std::filesystem::create_directories(dir / "program");
        ctx = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir / "settings", dir / "program"}, clock);
        SetRadio({{"Tavrin-Free", 80, 0}, {"CoffeeShop", 40, 0}, {"TAVRIN_02", 20, 0}});
        wlanBackend = platform::wlan::CreateBackend("sim:" + radio.string());
        wlan = std::make_unique<hotspot::WlanContext>(*wlanBackend);
    }
    // Destroys the window while every other member, its actions and context among them, is still
    // alive.
    ~MainWindowTest() override { main.reset(); }

    // Writes the whole file anew, so the given list replaces the earlier networks instead of
    // adding to them.
    void SetRadio(std::vector<platform::wlan::RadioNetwork> networks, bool adapter = true) {
        platform::wlan::RadioEnvironment env;
        env.adapter = adapter;
        env.mac = "00:11:22:33:44:55";
        env.networks = std::move(networks);
        ASSERT_TRUE(platform::wlan::WriteRadioFile(radio, env));
    }
    // Puts the user name and a login straight into the context, with no request to a service.
    void SavedLogin() {
        ctx->userName = kMobile;
        ctx->setLogin({7, "session-bytes", "sid-1"});
    }
    // Kept out of the constructor so that a test can first change the radio, the saved login or
    // the actions. The helpers that use main need this to have run.
    void Create() {
        main = std::make_unique<CMainWindow>(
            system, ctx.get(), &pack, wlan.get(), actions,
            CMainWindow::WebAddresses{"http://portal.test/nav", "video.test"});
        ASSERT_TRUE(main->Create(0, Rect{0, 0, 1000, 702}));
        main->native()->show();
    }
    // Dispatches what is due now.
    void Pump() {
        platform::Message msg;
        while (loop.peekMessage(msg)) {
            // The quit message is noted and not dispatched, and the loop goes on, so messages
            // queued behind it are still handled. quitSeen stays true from then on.
            if (msg.id == platform::kWmQuit) {
                quitSeen = true;
                continue;
            }
            loop.dispatch(msg);
        }
    }
    // The clock makes one jump and the messages are handled afterwards, so the handlers see the
    // end time. With steps that depend on each other, several short calls can differ from one long
    // one.
    void Advance(platform::Clock::Duration d) {
        clock.advance(d);
        Pump();
    }
    // Sends a result the way a worker does, through the queue, and has it handled before
    // returning, so a test can check its effect on the next line.
    void Post(std::uint32_t id, std::uintptr_t w, std::string text = {}) {
        core::PostResult(main->id(), id, w, std::move(text));
        Pump();
    }
    Element E(std::string_view id) const { return main->view()->findById(id); }
    // The fallback keeps an element with no class attribute apart from one whose class is empty.
    std::string Cls(std::string_view id) const { return E(id).attributeOr("class", "<none>"); }
    bool Disabled(std::string_view id) const { return E(id).isDisabled(); }
    void Click(std::string_view id) {
        // Stops at a wrong id with its name in the message, instead of clicking an empty element.
        ASSERT_TRUE(E(id)) << id;
        main->view()->click(E(id), kByMouse);
        Pump();
    }
    // Gives 0 as long as no tray icon has been made.
    int Tray() const { return actions.tray != nullptr ? actions.tray->picture() : 0; }
    const HeadlessWindowBackend::WindowRecord& Rec() const { return *backend.record(main->id()); }
};

}  // namespace tvl::ui::testing
