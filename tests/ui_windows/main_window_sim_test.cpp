// The main window against the service simulator, headless, by clicks on its page: the real
// workers and the real log-in window (ClientMainWindowActions), the test typing into it; the
// message box and the online-devices choice stand in for a person; the window's loop and the
// workers' waits on virtual clocks.
#include <json/json.h>

#include <gtest/gtest.h>

#include <optional>

#include <memory>
#include <string>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/frontend/results.h"
#include "client/hotspot/handshake.h"
#include "client/hotspot/session_monitor.h"
#include "client/hotspot/wlan_context.h"
#include "client/service/account.h"
#include "client/service/worker_env.h"
#include "client/ui/framework/headless_host.h"
#include "client/ui/windows/main_window_actions.h"
#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "platform/wlan/wlan.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_windows/account_fixture.h"  // Type, Click (and the Watchdog)

namespace tvl::ui::testing {
namespace {

using namespace std::chrono_literals;
using test::JsonObject;

// Types into the log-in window once its run's loop turns: the account, the password, a click
// on "login".
class LoginTyper : public platform::MessageHandler {
public:
    // The loop keeps a pointer to this object as the window's handler, so the loop must outlive it
    // and the destructor must remove the window first. The fixture declares loop_ before typer_
    // for that reason.
    explicit LoginTyper(platform::MessageLoop& loop) : loop_(loop), id_(loop.createWindow(this)) {}
    ~LoginTyper() override { loop_.destroyWindow(id_); }

    // Set by SimActions::runLoginChain before each post. If it is still null when the message
    // arrives, the handler records a failure and types nothing.
    CMainWindow* main = nullptr;
    std::string mobile;
    bool typed = false;

    // The message is posted, not sent, because the log-in window does not exist yet at this point.
    // It waits in the queue until that window's own loop takes it out.
    void typeSoon() const { platform::PostMessage(id_, platform::kWmUser + 0x300, 0); }
    std::intptr_t handleMessage(platform::Message&) override {
        // The log-in window is found at delivery time as the main window's modal child, so no
        // pointer to it has to be passed in. Without one, the expectation fails and `typed` stays
        // false.
        Window* login = main != nullptr ? main->system().modalChildOf(*main) : nullptr;
        EXPECT_NE(login, nullptr) << "no log-in window runs";
        if (login != nullptr) {
            EXPECT_EQ(login->windowClass().name, "tvlLogin");
            Type(*login, "name", mobile);
            // Every account a test logs in with must have this one password in the simulator's
            // seed.
            Type(*login, "password", test::kSeedPassword);
            Click(*login, "login");
            typed = true;
        }
        return 0;
    }

private:
    platform::MessageLoop& loop_;
    platform::WindowId id_;
};

// The program's actions, with a person's part played by the test.
class SimActions : public ClientMainWindowActions {
public:
    // The context and environment go to the base class and are also kept here by reference,
    // because runKickWindow starts a worker itself. Both must outlive this object.
    SimActions(core::ClientContext& ctx, const service::WorkerEnv& env, const CXMLDocument* pack,
               LoginTyper& typer)
        : ClientMainWindowActions({&ctx, &env}, pack, nullptr),
          ctx_(ctx),
          env_(env),
          typer_(typer) {}

    std::string nextLogin;  // the mobile the log-in window is filled with; empty: cancelled
    std::vector<std::string> boxes;
    int kickWindows = 0;

    // Replaces only the person: an empty nextLogin ends the chain without a log-in, anything else
    // runs the real chain with the typer ready to fill the window.
    void runLoginChain(CMainWindow& main) override {
        if (nextLogin.empty()) {
            return;  // the user closed the log-in window
        }
        typer_.main = &main;
        typer_.mobile = nextLogin;
        // Used once. A later chain, such as the one after a change of user, then counts as
        // cancelled and does not log the same account in again.
        nextLogin.clear();
        // This has to come before the base call, which does not return until the log-in window has
        // closed. Posted afterwards, the message would find no window to type into.
        typer_.typeSoon();
        ClientMainWindowActions::runLoginChain(main);  // the real chain and log-in window
    }
    ModalResult runMessageBox(Window&, std::string_view text) override {
        // Texts are kept as UTF-8 so that tests can compare them with their literals. The box
        // closes at once, without a nested loop.
        boxes.push_back(frontend::Utf8(text));
        return ModalResult{ModalResult::End::Closed, 0, 0};
    }
    // Plays a person who accepts the kick. The handshake is started before returning, and the
    // final 1 in the result reports a choice, which keeps the main window connecting instead of
    // going to failed.
    ModalResult runKickWindow(Window& owner, std::string_view) override {
        // The "let the service choose" button.
        ++kickWindows;
        hotspot::StartNetworkKickAsync(ctx_, env_, std::nullopt, owner.id());
        return ModalResult{ModalResult::End::Closed, 0, 1};
    }
    // The caller owns the icon. `tray` only observes it, so it may be read only while the main
    // window lives.
    std::unique_ptr<TrayIcon> makeTray(platform::WindowId window, int picture) override {
        auto t = std::make_unique<HeadlessTray>(window, core::UM_TRAY, picture);
        tray = t.get();
        return t;
    }
    HeadlessTray* tray = nullptr;

private:
    core::ClientContext& ctx_;
    const service::WorkerEnv& env_;
    LoginTyper& typer_;
};

// Each test gets its own simulator process, context and window. Two virtual clocks keep time
// apart: clock_ drives the window's timers, serviceClock_ the workers' waits, and advancing one
// does not move the other.
class MainWindowSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAnsiCodeset("UTF-8");
        // The simulator must be up before endpoints_ reads its file, and endpoints_ must be set
        // before the wireless backend is chosen from the current endpoints below.
        sim_ = std::make_unique<test::SimulatorProcess>(TAVRINSIM_PATH, dir_.path(),
                                                        TVL_SIM_SEED_FILE);
        // A failed assertion ends SetUp here, but TearDown still runs, which is why it checks ctx_
        // before stopping the monitor.
        ASSERT_TRUE(sim_->ready()) << "tavrinsim did not start";
        endpoints_.emplace(sim_->endpointsFile());
        env_ = service::DefaultWorkerEnv();
        // Without this the monitor's 30 s wait would pass in real time.
        env_.clock = &serviceClock_;

        ctx_ = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir_.path(), dir_.path()});
        // PcOnLine looks for this same id at the simulator, so the two must change together.
        ctx_->clientId = "PC-MAIN-0001";
        wlanBackend_ = platform::wlan::CreateBackend(platform::CurrentEndpoints().wlanBackend);
        wlan_ = std::make_unique<hotspot::WlanContext>(*wlanBackend_);
        actions_ = std::make_unique<SimActions>(*ctx_, env_, &pack_, typer_);
        main_ = std::make_unique<CMainWindow>(
            system_, ctx_.get(), &pack_, wlan_.get(), *actions_,
            CMainWindow::WebAddresses{"http://portal.test/", "video.test"});
        ASSERT_TRUE(main_->Create(0, Rect{0, 0, 1000, 702}));
    }
    void TearDown() override {
        // The window goes first, while the context and actions it refers to still exist. Then the
        // monitor is stopped and the workers are awaited, because they use the context and the
        // simulator, and only after that are those two released.
        main_.reset();
        if (ctx_) {
            EXPECT_TRUE(hotspot::StopSessionMonitor(*ctx_, 40s));
        }
        EXPECT_TRUE(core::WaitForWorkers(40s));
        ctx_.reset();
        sim_.reset();
        endpoints_.reset();
    }

    // Dispatches until the queue is empty. A quit message is taken out and dropped, so it cannot
    // end the test's pumping early.
    void Pump() {
        platform::Message msg;
        while (loop_.peekMessage(msg)) {
            if (msg.id != platform::kWmQuit) {
                loop_.dispatch(msg);
            }
        }
    }
    // The one-second refresh.
    void Refresh() {
        // Makes the refresh timer due on the loop's clock; the pump then delivers it. The workers'
        // clock stays where it is.
        clock_.advance(1s);
        Pump();
    }
    // Runs the loop until `done` holds (workers' results arrive in real time), at most 20 s.
    bool Until(const std::function<bool()>& done) {
        Pump();
        if (done()) {
            return true;
        }
        Watchdog watchdog(loop_);
        loop_.runUntil(done);
        // The condition is asked again because the loop can also return through the watchdog, and
        // that must count as false.
        return done();
    }
    // Looks the element up anew on each call, so a test sees the present element even after the
    // window has replaced part of the page.
    Element E(std::string_view id) const { return main_->view()->findById(id); }
    std::string Cls(std::string_view id) const { return E(id).attributeOr("class", ""); }
    void Click(const Element& e) {
        ASSERT_TRUE(e);
        main_->view()->click(e, kByMouse);
        Pump();
    }
    // Connects the radio to row `index` of the list, as the user does.
    void ConnectRow(int index) {
        Refresh();
        Element row;
        // Rows carry their list index as id, so index 0 looks for "0" inside the wireless panel.
        // With no such row, `row` stays empty and Click fails.
        VisitElements(E("wifipanel"), [&](const Element& e) {
            if (e.attributeOr("id", "") == std::to_string(index)) {
                row = e;
            }
        });
        Click(row);
        Refresh();
        // The hidden form of this class is "top top1 hide", so an exact match proves that the
        // connected block is showing.
        ASSERT_EQ(Cls("wificonnect"), "top top1");
    }
    // Asks for both the context's flag and the button's class, so that a wait on it ends only when
    // the page has caught up with the state.
    bool Online() const { return ctx_->online.get() && Cls("startnetwork") == "stopnetwork"; }
    int Picture() const { return actions_->tray->picture(); }
    // The client ids on line at the simulator for `mobile`.
    std::vector<std::string> OnLine(const std::string& mobile) const {
        std::vector<std::string> ids;
        int status = 0;
        const Json::Value state = sim_->adminGet("/admin/state", &status);
        EXPECT_EQ(status, 200) << state.toStyledString().substr(0, 300);
        for (const auto& a : state["state"]["accounts"]) {
            if (a["mobile"].asString() == mobile) {
                for (const auto& d : a["online"]) {
                    ids.push_back(d["clientId"].asString());
                }
            }
        }
        return ids;
    }
    bool PcOnLine(const std::string& mobile) const {
        const auto ids = OnLine(mobile);
        return std::find(ids.begin(), ids.end(), "PC-MAIN-0001") != ids.end();
    }
    void Admin(const std::string& path, const Json::Value& body) {
        int status = 0;
        sim_->adminPost(path, body, &status);
        ASSERT_EQ(status, 200) << path;
    }
    // Starting without a log-in leads through the log-in chain into the handshake. On return the
    // log-in window has closed, but the handshake's result may still be on its way, so callers
    // wait with Until.
    void LogInAndStart(const std::string& mobile) {
        ConnectRow(0);
        actions_->nextLogin = mobile;
        Watchdog watchdog(loop_);  // the log-in window's run waits for the service
        Click(E("startnetwork"));
    }

    // Members are destroyed in reverse order, so what others refer to comes first: the directory,
    // the clocks, the loop, then the backend and window system built on it.
    test::TempDir dir_;
    platform::VirtualClock clock_;
    platform::VirtualClock serviceClock_{1718000000};
    platform::MessageLoop loop_{clock_};
    HeadlessWindowBackend backend_{loop_};
    WindowSystem system_{backend_};
    LoginTyper typer_{loop_};
    CXMLDocument pack_{std::filesystem::path(TVL_UI_PACK_FILE)};
    std::unique_ptr<test::SimulatorProcess> sim_;
    std::optional<test::ScopedEndpoints> endpoints_;
    service::WorkerEnv env_;
    std::unique_ptr<core::ClientContext> ctx_;
    std::unique_ptr<platform::wlan::Backend> wlanBackend_;
    std::unique_ptr<hotspot::WlanContext> wlan_;
    std::unique_ptr<SimActions> actions_;
    std::unique_ptr<CMainWindow> main_;
};

TEST_F(MainWindowSimTest, LogInStartOnLineStop) {
    LogInAndStart("13800138000");
    EXPECT_EQ(Cls("startnetwork"), "startnetworking");
    // Tray pictures in these tests: 103 while connecting, 102 on line, 104 after a failure, 105 on
    // a hotspot but off line.
    EXPECT_EQ(Picture(), 103);
    ASSERT_TRUE(Until([&] { return Online(); }));
    EXPECT_EQ(Picture(), 102);
    EXPECT_EQ(main_->currentTab(), 2);
    EXPECT_EQ(E("username").text(), "13800138000");
    EXPECT_TRUE(typer_.typed);
    EXPECT_TRUE(PcOnLine("13800138000")) << ::testing::PrintToString(OnLine("13800138000"));

    Click(E("startnetwork"));
    EXPECT_EQ(Cls("startnetwork"), "stopnetworking");
    ASSERT_TRUE(Until([&] { return Cls("startnetwork") == "startnetwork"; }));
    EXPECT_FALSE(ctx_->online.get());
    EXPECT_EQ(Picture(), 105);
    // No further wait is needed, because the button returns to "startnetwork" only once the stop's
    // result has arrived.
    EXPECT_FALSE(PcOnLine("13800138000"));
    EXPECT_TRUE(actions_->boxes.empty());
}

TEST_F(MainWindowSimTest, DeviceLimitThenKickAutoThenOnLine) {
    LogInAndStart("13500135000");  // one device allowed, one on line
    ASSERT_TRUE(Until([&] { return actions_->kickWindows == 1; }));
    EXPECT_EQ(Cls("startnetwork"), "startnetworking");  // the choice started the kick handshake
    ASSERT_TRUE(Until([&] { return Online(); }));
    // The exact list matters: it proves that the device on line before was put off, not just that
    // this one was let in.
    EXPECT_EQ(OnLine("13500135000"), (std::vector<std::string>{"PC-MAIN-0001"}));
    EXPECT_TRUE(actions_->boxes.empty());
}

TEST_F(MainWindowSimTest, SignedInElsewhereShowsTheBoxAndLogsOut) {
    LogInAndStart("13800138000");
    ASSERT_TRUE(Until([&] { return Online(); }));
    // This changes only the service's side. The client learns of it when the monitor next polls.
    Admin("/admin/signed-in-elsewhere", JsonObject({{"mobile", "13800138000"}}));
    // The monitor's first poll, 30 s after the start, is refused.
    ASSERT_TRUE(serviceClock_.waitForBlocked(1));
    // The clock may move only after the monitor is blocked on it. Advanced earlier, the 30 s would
    // be spent before the wait began and the poll would not come.
    serviceClock_.advance(30s);
    ASSERT_TRUE(Until([&] { return !actions_->boxes.empty(); }));
    EXPECT_EQ(actions_->boxes, (std::vector<std::string>{"你的账号已在其他地方登录"}));
    EXPECT_TRUE(ctx_->session.get().empty());
    // nextLogin was used up by the first log-in, so a chain that follows the box is cancelled and
    // the account stays logged out.
    EXPECT_EQ(E("username").text(), "未登录");
    EXPECT_EQ(Cls("loginconfig"), "login");
    EXPECT_EQ(Picture(), 105);
}

TEST_F(MainWindowSimTest, HotspotDroppedGoesToFailed) {
    LogInAndStart("13800138000");
    ASSERT_TRUE(Until([&] { return Online(); }));
    // The adapter stays present and only the networks vanish, so this is a lost hotspot and not a
    // missing radio.
    Admin("/admin/radio", JsonObject({{"adapter", true},
                                      {"mac", "00:11:22:33:44:55"},
                                      {"networks", Json::Value(Json::arrayValue)}}));
    // One refresh is enough: the window goes to failed by itself, without waiting for a worker's
    // result.
    Refresh();
    EXPECT_EQ(Picture(), 104);
    EXPECT_FALSE(ctx_->online.get());
    EXPECT_EQ(Cls("startnetwork"), "startnetwork");
}

TEST_F(MainWindowSimTest, ChangeOfUserOnLinePutsTheDeviceOffLine) {
    LogInAndStart("13800138000");
    ASSERT_TRUE(Until([&] { return Online(); }));
    ASSERT_TRUE(PcOnLine("13800138000"));
    // The change of user clears the session at once; the stop still signs with the old one.
    platform::PostMessage(main_->id(), core::UM_CHANGE_USER, 0, 0);
    Pump();
    EXPECT_TRUE(ctx_->session.get().empty());
    // The stop runs on a worker. Asking the simulator before it ends could still find the device
    // listed.
    EXPECT_TRUE(core::WaitForWorkers(20s));
    EXPECT_FALSE(PcOnLine("13800138000"));
}

}  // namespace
}  // namespace tvl::ui::testing
