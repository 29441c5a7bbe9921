/*
 * Checks how the main window reacts to worker results, clicks, timers and tray events, with
 * recording actions in place of real workers and dialogs. A test creates the window with or
 * without a saved log-in, brings it into a state by posting the messages a worker would send, then
 * reads the page's classes, the tray picture, the context and the list of recorded calls. That
 * list keeps growing from creation on, so tests clear it before the step they want to judge.
 * Larger rule sets, such as states, log-in sites and tabs, are tables run through one
 * parameterised test each.
 */
#include <gtest/gtest.h>

#include "client/ui/engine/events.h"
#include "client/ui/windows/main_window_actions.h"
#include "platform/codepage.h"
#include "tests/ui_windows/main_window_fixture.h"

namespace tvl::ui::testing {
namespace {

// Lists the edges as left, top, right, bottom, so that one comparison checks all four and a
// failure prints the numbers.
std::vector<int> Edges(const Rect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

using core::UM_KICK_REQUIRED;
using core::UM_MONITOR_STATE;
using core::UM_NETWORK_RESULT;
using core::UM_STOP_RESULT;
using namespace std::chrono_literals;

// ---- creation ----

TEST_F(MainWindowTest, CreationWithoutLogInStartsItsWorkersOnceAndWaits) {
    Create();
    // The whole list is compared, so order and number count too. No "handshake" appears without a
    // log-in, yet the on-line check runs at creation even so, unlike the hourly one.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"nodeconfig", "report", "onlinecheck"}));
    // 101 is the picture before any hotspot is connected.
    EXPECT_EQ(Tray(), 101);
    EXPECT_EQ(Cls("startnetwork"), "startnetwork");
    EXPECT_FALSE(Disabled("startnetwork"));
    EXPECT_EQ(Cls("loginconfig"), "login");
    EXPECT_EQ(E("username").text(), "未登录");
    EXPECT_EQ(main->currentTab(), 0);
    EXPECT_EQ(Rec().title, "TavrinWIFI助手");
}

TEST_F(MainWindowTest, SavedLogInGoesStraightToTheHandshake) {
    SavedLogin();
    Create();
    // With a session at hand the handshake starts during creation, between the report and the
    // on-line check, and no click is needed.
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"nodeconfig", "report", "handshake", "onlinecheck"}));
    EXPECT_EQ(Cls("startnetwork"), "startnetworking");
    EXPECT_TRUE(Disabled("startnetwork"));
    EXPECT_EQ(Tray(), 103);
    EXPECT_EQ(E("username").text(), kMobile);
    EXPECT_EQ(Cls("loginconfig"), "config");
    EXPECT_EQ(E("touxiang").attributeOr("src", ""), "images/touxiang.png");
}

// ---- state x message ----

enum class From { Idle, Connecting, Online, Stopping };

// One row of the table: a starting state, one message with its number and text, and everything the
// window must show or start afterwards.
struct StateCase {
    const char* name;
    From from;
    std::uint32_t message;
    std::uintptr_t wParam;
    // Written in UTF-8 here and converted to the ANSI codeset before posting. An empty text tests
    // the window's own default wording.
    const char* text;
    const char* startClass;
    bool startDisabled;
    int tray;
    bool online;
    std::vector<std::string> calls;  // what the message started or opened
};

class MainWindowStateTest : public MainWindowTest, public ::testing::WithParamInterface<StateCase> {
protected:
    // Reaches each state through the window's own messages and clicks, so no internals are set by
    // hand. For Stopping: creation gives connecting, result 1 gives on line, and the click then
    // asks for the stop.
    void Enter(From from) {
        SavedLogin();
        Create();  // connecting
        // A failure text that starts with "kick" ends the connecting state without a message box,
        // which makes it a quiet way to idle. The tray is left at 104.
        if (from == From::Idle) {
            Post(UM_NETWORK_RESULT, 0, "kick: not shown");
        } else if (from == From::Online || from == From::Stopping) {
            Post(UM_NETWORK_RESULT, 1);
        }
        if (from == From::Stopping) {
            Click("startnetwork");
        }
        // Drops what creation and the steps above recorded, so that a case lists only what its own
        // message caused.
        actions.calls.clear();
    }
};

TEST_P(MainWindowStateTest, ClassesTrayOnlineAndWhatStarts) {
    const StateCase& c = GetParam();
    Enter(c.from);
    Post(c.message, c.wParam, platform::Utf8ToAnsi(c.text));
    EXPECT_EQ(Cls("startnetwork"), c.startClass);
    EXPECT_EQ(Disabled("startnetwork"), c.startDisabled);
    EXPECT_EQ(Tray(), c.tray);
    EXPECT_EQ(ctx->online.get(), c.online);
    EXPECT_EQ(actions.calls, c.calls);
}

// A success enables the button as "stopnetwork", shows 102 and asks for the services. A failure
// shows 104 and one box, unless its text starts with "kick". A failed stop goes back to on line
// with 102, since the connection still stands. In the device-limit row the kick window closes
// without a choice, so the window ends as failed.
const std::vector<StateCase> kStateCases = {
    {"HandshakeSucceeds",
     From::Connecting,
     UM_NETWORK_RESULT,
     1,
     "",
     "stopnetwork",
     false,
     102,
     true,
     {"services"}},
    {"HandshakeFailsWithText",
     From::Connecting,
     UM_NETWORK_RESULT,
     0,
     "网关错误",
     "startnetwork",
     false,
     104,
     false,
     {"box:网关错误"}},
    {"HandshakeFailsWithoutText",
     From::Connecting,
     UM_NETWORK_RESULT,
     0,
     "",
     "startnetwork",
     false,
     104,
     false,
     {"box:上网失败!"}},
    {"HandshakeKickTextShowsNoBox",
     From::Connecting,
     UM_NETWORK_RESULT,
     0,
     "kick{}",
     "startnetwork",
     false,
     104,
     false,
     {}},
    {"StopSucceeds", From::Stopping, UM_STOP_RESULT, 1, "", "startnetwork", false, 105, false, {}},
    {"StopFailsKeepsOnLine",
     From::Stopping,
     UM_STOP_RESULT,
     0,
     "",
     "stopnetwork",
     false,
     102,
     true,
     {"box:断网失败!"}},
    {"MonitorOnLineWhileIdle",
     From::Idle,
     UM_MONITOR_STATE,
     1,
     "",
     "stopnetwork",
     false,
     102,
     true,
     {}},
    {"MonitorOffLineWhileOnLine",
     From::Online,
     UM_MONITOR_STATE,
     0,
     "",
     "startnetwork",
     false,
     105,
     false,
     {}},
    {"DeviceLimit",
     From::Connecting,
     UM_KICK_REQUIRED,
     0,
     "{\"data\":[]}",
     "startnetwork",
     false,
     104,
     false,
     {"kick:{\"data\":[]}"}},
};

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, MainWindowStateTest, ::testing::ValuesIn(kStateCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainWindowTest, OnLineShowsTheConfirmationAndSwitchesToNavigation) {
    SavedLogin();
    Create();
    Post(UM_NETWORK_RESULT, 1);
    // A message on the page is shown or hidden by the word "hide" at the end of its class, so the
    // exact class tells which of the two is visible.
    EXPECT_EQ(Cls("connectok"), "text_info success");
    EXPECT_EQ(Cls("kicked"), "text_info error hide");
    EXPECT_EQ(main->currentTab(), 2);
    ASSERT_EQ(backend.webPages().size(), 1u);
    // Going on line opens the navigation tab, and that creates the web page and loads the portal
    // address with "nav" added.
    EXPECT_EQ(backend.webPages()[0]->urls, (std::vector<std::string>{"http://portal.test/nav"}));
}

TEST_F(MainWindowTest, MonitorTextGoesToKickedWhetherOnLineOrNot) {
    SavedLogin();
    Create();
    // Uses the quiet failure again, so the monitor's text arrives in an idle window.
    Post(UM_NETWORK_RESULT, 0, "kick");  // idle, off line
    Post(UM_MONITOR_STATE, 0, platform::Utf8ToAnsi("您已被强制下线"));
    EXPECT_EQ(Cls("kicked"), "text_info error");
    // A monitor text is written into the page and needs no answer, unlike a handshake failure,
    // which opens a box.
    EXPECT_EQ(E("kicked").text(), "您已被强制下线");
    EXPECT_EQ(Cls("connectok"), "text_info success hide");
}

TEST_F(MainWindowTest, OneHandshakeOrStopAtATime) {
    SavedLogin();
    Create();
    // The saved log-in has already recorded a handshake, which would otherwise hide whether a
    // second one starts.
    actions.calls.clear();
    Click("startnetwork");  // connecting: the click does nothing
    EXPECT_TRUE(actions.calls.empty());
    // A log-in result meanwhile (registration) does not start a second one either.
    Post(core::UM_LOGIN_RESULT, 1);
    // The handshake begun at creation is still open, so even a successful log-in must not start
    // another beside it.
    EXPECT_FALSE(actions.has("handshake"));
    EXPECT_TRUE(Disabled("startnetwork"));
    Post(UM_NETWORK_RESULT, 1);
    Click("startnetwork");
    EXPECT_EQ(Cls("startnetwork"), "stopnetworking");
    EXPECT_TRUE(Disabled("startnetwork"));
    Click("startnetwork");
    // Two clicks but one stop: the first disables the button until the stop's result comes in.
    EXPECT_EQ(actions.count("stop"), 1u);
}

TEST_F(MainWindowTest, KickWindowClosedWithAChoiceStaysConnecting) {
    SavedLogin();
    Create();
    // The second value, 1, says that a choice was made. The chosen kick runs its own handshake, so
    // the window keeps connecting and must not fall to 104.
    actions.kickWindow = [](std::string_view) { return RecordingActions::Closed(0, 1); };
    Post(UM_KICK_REQUIRED, 0, "{}");
    EXPECT_EQ(Cls("startnetwork"), "startnetworking");
    EXPECT_TRUE(Disabled("startnetwork"));
    EXPECT_EQ(Tray(), 103);
    // The kick's handshake answers with the ordinary network result, which ends the connecting
    // state as usual.
    Post(UM_NETWORK_RESULT, 1);
    EXPECT_EQ(Tray(), 102);
}

TEST_F(MainWindowTest, ServiceNameIsEscapedInTheBadge) {
    Create();
    // The name is placed in the context first, because the message itself carries only success or
    // failure.
    ctx->serviceName = "<b>包月</b>&";
    Post(core::UM_SERVICES_RESULT, 1);
    EXPECT_EQ(Cls("viplogo"), "vip");
    // The name is put into markup, so "<b>" must come out as "&lt;b&gt;" and "&" as "&amp;".
    // Unescaped, it would become elements of the page.
    EXPECT_EQ(E("viplogo").innerHtml(), "<img src=\"images/vip.png\">&lt;b&gt;包月&lt;/b&gt;&amp;");
    Post(core::UM_SERVICES_RESULT, 0);
    EXPECT_EQ(Cls("viplogo"), "vip hide");
    EXPECT_EQ(Cls("vipmsg"), "vipmsg hide");
}

TEST_F(MainWindowTest, ReservedMessageAnswersOne) {
    Create();
    // Sent, not posted, because the answer is the handler's return value and a posted message has
    // none.
    EXPECT_EQ(platform::SendMessage(main->id(), core::UM_RESERVED_18, 0, 0), 1);
}

// ---- the log-in chain at its three call sites ----

struct ChainCase {
    const char* name;
    const char* site;  // "start", "loginconfig", "changeuser"
    bool logsIn;       // the chain leaves a log-in
    bool handshake;    // the window then starts the handshake
    const char* loginconfigClass;
};

// Runs the log-in chain from the start button, the account link and the change-of-user message,
// each with a log-in and with a cancel.
class MainWindowChainTest : public MainWindowTest,
                            public ::testing::WithParamInterface<ChainCase> {};

TEST_P(MainWindowChainTest, AfterTheChain) {
    const ChainCase& c = GetParam();
    const std::string site = c.site;
    // Only a change of user needs someone logged in beforehand. The other two sites reach the
    // chain just because nobody is.
    if (site == "changeuser") {
        SavedLogin();
    }
    Create();
    // Ends the handshake that a saved log-in started. While it was open the window would refuse to
    // start another.
    Post(UM_NETWORK_RESULT, 0, "kick");
    // Does what a finished log-in leaves behind, the user name and session in the context. The
    // window decides from the context after the chain returns, so a cancel is simply no change.
    actions.loginChain = [&](CMainWindow&) {
        if (c.logsIn) {
            ctx->userName = "13900139000";
            ctx->setLogin({8, "s2", "sid-2"});
        }
    };
    actions.calls.clear();
    if (site == "changeuser") {
        Post(core::UM_CHANGE_USER, 0);
    } else {
        Click(site == "start" ? "startnetwork" : "loginconfig");
    }
    EXPECT_TRUE(actions.has("loginchain"));
    EXPECT_EQ(actions.has("handshake"), c.handshake);
    EXPECT_EQ(Cls("loginconfig"), c.loginconfigClass);
    EXPECT_EQ(E("username").text(), c.logsIn ? "13900139000" : "未登录");
    // The flag marks a chain opened from the account link. It is why that site logs in without
    // going on to the handshake.
    EXPECT_EQ(main->loginOnly(), site == "loginconfig");
}

// A handshake follows a log-in from "start" and "changeuser" but not from "loginconfig", and a
// cancelled chain never leads to one.
INSTANTIATE_TEST_SUITE_P(
    Sites, MainWindowChainTest,
    ::testing::Values(ChainCase{"StartLogsIn", "start", true, true, "config"},
                      ChainCase{"StartCancelled", "start", false, false, "login"},
                      ChainCase{"AccountLinkLogsIn", "loginconfig", true, false, "config"},
                      ChainCase{"AccountLinkCancelled", "loginconfig", false, false, "login"},
                      ChainCase{"ChangeUserLogsIn", "changeuser", true, true, "config"},
                      ChainCase{"ChangeUserCancelled", "changeuser", false, false, "login"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainWindowTest, AccountLinkWithALogInOpensThePersonalCenter) {
    SavedLogin();
    Create();
    // The same link has two uses: with a session it opens the account page, without one the log-in
    // chain.
    Click("loginconfig");
    EXPECT_TRUE(actions.has("user"));
    EXPECT_FALSE(actions.has("loginchain"));
}

TEST_F(MainWindowTest, FailedLogInShowsItsText) {
    Create();
    Post(core::UM_LOGIN_RESULT, 0, "");
    EXPECT_EQ(E("username").text(), "登录失败");
    // The empty text is replaced by the window's default, as with a failed handshake, and the
    // account label changes as well.
    EXPECT_TRUE(actions.has("box:登录失败!"));
}

// ---- change of user, 401, signed in elsewhere ----

TEST_F(MainWindowTest, ChangeOfUserOnLineStopsWithTheLogInItHadAndEndsTheMonitor) {
    SavedLogin();
    Create();
    Post(UM_NETWORK_RESULT, 1);
    actions.calls.clear();
    Post(core::UM_CHANGE_USER, 0);
    // The stop must carry its own copy of the log-in, because the context's session is already
    // empty by the end. The saved values, uid 7 and "sid-1", prove that the old one was passed.
    ASSERT_EQ(actions.stopLogins.size(), 1u);
    EXPECT_EQ(actions.stopLogins[0].session, "session-bytes");
    EXPECT_EQ(actions.stopLogins[0].sid, "sid-1");
    EXPECT_EQ(actions.stopLogins[0].uid, 7);
    EXPECT_TRUE(ctx->session.get().empty());
    EXPECT_FALSE(ctx->online.get());
    // The order matters: the silent stop and the end of the monitor come first, and the log-in
    // chain last, because it holds up the rest until the user has finished.
    EXPECT_EQ(actions.calls,
              (std::vector<std::string>{"stop-silent", "endmonitor", "services", "loginchain"}));
    EXPECT_EQ(Cls("viplogo"), "vip hide");
    EXPECT_EQ(E("touxiang").attributeOr("src", ""), "images/wenhao.png");
    EXPECT_EQ(Tray(), 105);
}

TEST_F(MainWindowTest, StopRefusedWith401EndsInTheLogInChain) {
    SavedLogin();
    Create();
    Post(UM_NETWORK_RESULT, 1);
    Click("startnetwork");
    // This exact text is how the window learns that the session is no longer accepted. It still
    // shows the box, then clears the session and asks for a new log-in.
    Post(UM_STOP_RESULT, 0, platform::Utf8ToAnsi("APP服务器:用户验证失败(401)"));
    EXPECT_TRUE(actions.has("box:APP服务器:用户验证失败(401)"));
    EXPECT_TRUE(actions.has("loginchain"));
    EXPECT_TRUE(ctx->session.get().empty());
}

TEST_F(MainWindowTest, StopRefusedWithAnotherTextKeepsTheLogIn) {
    SavedLogin();
    Create();
    Post(UM_NETWORK_RESULT, 1);
    Click("startnetwork");
    // The same text with one space at the end. The whole text is compared, so this counts as an
    // ordinary failure and the log-in stays.
    Post(UM_STOP_RESULT, 0, platform::Utf8ToAnsi("APP服务器:用户验证失败(401) "));
    EXPECT_FALSE(actions.has("loginchain"));
}

// The first three flags set up the conditions, and `acts` says whether the message should have any
// effect. The table switches off one condition at a time.
struct ElsewhereCase {
    const char* name;
    bool loggedIn;
    bool online;
    bool modalChild;
    bool acts;
};

class MainWindowElsewhereTest : public MainWindowTest,
                                public ::testing::WithParamInterface<ElsewhereCase> {};

// A dialog that, once open, has the main window hear the message, then closes itself.
class ProbeChild : public Window {
public:
    // Borrows the window class of an existing dialog, since only its being a modal child matters.
    // The message and its lParam are parameters so that the tray test can use it too.
    ProbeChild(WindowSystem& system, platform::WindowId main, std::uint32_t message,
               std::intptr_t lParam)
        : Window(system, *FindWindowClass("tvlAbout"), nullptr, nullptr),
          main_(main),
          message_(message),
          lParam_(lParam) {}

protected:
    void OnCreate() override {
        // Both are posted from creation, the message before the close. The main window therefore
        // handles it while this dialog is still its modal child; the other way round the dialog
        // could be gone.
        platform::PostMessage(main_, message_, 1, lParam_);
        PostClose(0, 0);
    }

private:
    platform::WindowId main_;
    std::uint32_t message_;
    std::intptr_t lParam_;
};

TEST_P(MainWindowElsewhereTest, ActsOnlyWhenLoggedInOnLineAndNoDialogIsOpen) {
    const ElsewhereCase& c = GetParam();
    SavedLogin();
    Create();
    // Without this step the window stays connecting, which counts as off line.
    if (c.online) {
        Post(UM_NETWORK_RESULT, 1);
    }
    if (!c.loggedIn) {
        // Empties only the session and keeps uid and sid, which shows that the session alone
        // decides whether someone is logged in.
        ctx->setLogin({7, "", "sid-1"});
    }
    actions.calls.clear();
    if (c.modalChild) {
        // The probe's own post replaces the direct one below, because the message has to arrive
        // inside the modal run.
        ProbeChild child(system, main->id(), core::UM_SIGNED_IN_ELSEWHERE, 0);
        RunModal(*main, child, Rect{0, 0, 555, 275});
    } else {
        Post(core::UM_SIGNED_IN_ELSEWHERE, 0);
    }
    EXPECT_EQ(actions.has("box:你的账号已在其他地方登录"), c.acts);
    if (c.acts) {
        // The box comes first, then the same clean-up as for a change of user, but without a new
        // request for the services.
        EXPECT_EQ(actions.calls,
                  (std::vector<std::string>{"box:你的账号已在其他地方登录", "stop-silent",
                                            "endmonitor", "loginchain"}));
        EXPECT_TRUE(ctx->session.get().empty());
        EXPECT_FALSE(ctx->online.get());
    }
}

INSTANTIATE_TEST_SUITE_P(Conditions, MainWindowElsewhereTest,
                         ::testing::Values(ElsewhereCase{"AllThree", true, true, false, true},
                                           ElsewhereCase{"NotLoggedIn", false, true, false, false},
                                           ElsewhereCase{"OffLine", true, false, false, false},
                                           ElsewhereCase{"DialogOpen", true, true, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- tabs ----

struct TabCase {
    // A row holds the tabs pressed in order, then the tab selected at the end, the class of each
    // of the four pages and the addresses loaded.
    const char* name;
    std::vector<const char*> presses;
    int tab;
    std::vector<const char*> pageClasses;  // swpanel, gongju_page, daohang_page, video_page
    std::vector<std::string> urls;
};

class MainWindowTabTest : public MainWindowTest, public ::testing::WithParamInterface<TabCase> {};

// Checks all four pages and tabs in every case, so a page left visible by an earlier press is
// caught as well.
TEST_P(MainWindowTabTest, PressesShowOnePageAndNavigateOnce) {
    const TabCase& c = GetParam();
    Create();
    for (const char* id : c.presses) {
        Click(id);
    }
    EXPECT_EQ(main->currentTab(), c.tab);
    const char* pages[4] = {"swpanel", "gongju_page", "daohang_page", "video_page"};
    const char* tabs[4] = {"sw", "gj", "dh", "sp"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Cls(pages[i]), c.pageClasses[i]) << pages[i];
        // The selected tab has "click" put before its own class. With tab 2 selected, "dh" gets
        // "mydiv clickdh" and "sw" stays "mydiv sw".
        EXPECT_EQ(Cls(tabs[i]), std::string("mydiv ") + (i == c.tab ? "click" : "") + tabs[i]);
    }
    // The web page is created only when a tab needs it, so having none means that nothing was
    // loaded.
    const std::vector<std::string> urls =
        backend.webPages().empty() ? std::vector<std::string>{} : backend.webPages()[0]->urls;
    EXPECT_EQ(urls, c.urls);
}

// Navigation and video share one web page: tab 3 still shows daohang_page, and video_page stays
// hidden. Pressing "dh" twice loads its address once, while going from "dh" to "sp" loads a second
// one.
INSTANTIATE_TEST_SUITE_P(
    Presses, MainWindowTabTest,
    ::testing::Values(
        TabCase{"Tools", {"gj"}, 1, {"midbig hide", "midbig", "midbig hide", "midbig hide"}, {}},
        TabCase{"NavigationTwice",
                {"dh", "dh"},
                2,
                {"midbig hide", "midbig hide", "midbig", "midbig hide"},
                {"http://portal.test/nav"}},
        TabCase{"VideoUsesTheNavigationPage",
                {"sp"},
                3,
                {"midbig hide", "midbig hide", "midbig", "midbig hide"},
                {"http://video.test/tavrin_pc_video/index.html"}},
        TabCase{"BackToWireless",
                {"dh", "sp", "sw"},
                0,
                {"midbig", "midbig hide", "midbig hide", "midbig hide"},
                {"http://portal.test/nav", "http://video.test/tavrin_pc_video/index.html"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MainWindowTest, SpeedTestOnlyOnLine) {
    SavedLogin();
    Create();
    Click("cesu");
    // Off line the click is ignored without a message. The same click is repeated after the
    // success result to show that only the state made the difference.
    EXPECT_FALSE(actions.has("cesu"));
    Post(UM_NETWORK_RESULT, 1);
    Click("cesu");
    EXPECT_TRUE(actions.has("cesu"));
}

// ---- the wireless refresh (timer 1) ----

TEST_F(MainWindowTest, RefreshListsTheServiceNetworksAndConnectsARow) {
    Create();
    // The list is built by the timer, so it takes one second on the clock before there is a table
    // to look at.
    Advance(1s);
    const Element table = E("wifitable");
    ASSERT_TRUE(table);
    EXPECT_NE(table.innerHtml().find("Tavrin-Free"), std::string::npos);
    EXPECT_EQ(table.innerHtml().find("CoffeeShop"), std::string::npos);
    EXPECT_EQ(Cls("wificonnect"), "top top1 hide");
    EXPECT_EQ(Tray(), 101);

    // Row 1 is TAVRIN_02: a press connects it.
    Element row;
    // Row ids are bare numbers, so the search is kept inside the wireless panel.
    VisitElements(E("wifipanel"), [&](const Element& e) {
        if (e.attributeOr("id", "") == "1") {
            row = e;
        }
    });
    ASSERT_TRUE(row);
    main->view()->click(row, kByMouse);
    Pump();
    // The panel is locked from the press until the next refresh, so a second row cannot be pressed
    // while the first is being connected.
    EXPECT_TRUE(Disabled("wifipanel"));
    Advance(1s);
    EXPECT_FALSE(Disabled("wifipanel"));
    EXPECT_EQ(Cls("wificonnect"), "top top1");
    EXPECT_EQ(Cls("wificonnected"), "down");
    EXPECT_NE(E("wificonnectinfo").innerHtml().find("TAVRIN_02"), std::string::npos);
    // Connected to a hotspot but not yet on line: the picture goes from 101 to 105.
    EXPECT_EQ(Tray(), 105);
}

TEST_F(MainWindowTest, NonNumericRowIdIsIgnored) {
    Create();
    Advance(1s);
    // Adds a row that looks like a real one but whose id is not a number, so it cannot name a
    // network in the list.
    E("wifipanel")
        .setHtml("<div id='x1' class='open mydiv'><p>连接</p></div>", InsertMode::AppendAfterLast);
    Click("x1");
    // A connection attempt would have locked the panel, so the panel being enabled shows that the
    // click was dropped.
    EXPECT_FALSE(Disabled("wifipanel"));
    Advance(1s);
    EXPECT_EQ(Cls("wificonnect"), "top top1 hide");
}

TEST_F(MainWindowTest, ConnectedHotspotNeverCoversConnectingOrFailed) {
    // The last value of a network tells whether the radio is connected to it: 1 for yes, 0 for no.
    SetRadio({{"Tavrin-Free", 80, 1}});
    SavedLogin();
    Create();  // connecting, 103
    Advance(1s);
    // The refresh sees a connected hotspot, which alone would give 105, but 103 and later 104 tell
    // the user more and must stay.
    EXPECT_EQ(Tray(), 103);
    Post(UM_NETWORK_RESULT, 0, "kick");  // failed, 104
    Advance(1s);
    EXPECT_EQ(Tray(), 104);
}

TEST_F(MainWindowTest, LostHotspotWhileOnLineGoesOffLineAndStops) {
    SetRadio({{"Tavrin-Free", 80, 1}});
    SavedLogin();
    Create();
    Post(UM_NETWORK_RESULT, 1);
    Advance(1s);
    EXPECT_EQ(Tray(), 102);
    actions.calls.clear();
    // The network is still in range with the same strength. Only the connection is gone, and that
    // alone must count as a loss.
    SetRadio({{"Tavrin-Free", 80, 0}});
    Advance(1s);
    EXPECT_EQ(Tray(), 104);
    EXPECT_FALSE(ctx->online.get());
    // The stop is silent: the user did not ask for it, so neither a box nor a "stopping" state is
    // shown, and the button is ready again at once.
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"stop-silent"}));
    EXPECT_EQ(Cls("startnetwork"), "startnetwork");
    EXPECT_EQ(Cls("wificonnect"), "top top1 hide");
    EXPECT_EQ(Cls("connectok"), "text_info success hide");
}

TEST_F(MainWindowTest, UnchangedRefreshChangesNothing) {
    Create();
    Advance(1s);
    const Element table = E("wifitable");
    // The icon records each picture it is given, so setting the same one again would also show up
    // as a longer list.
    const std::size_t pictures = actions.tray->pictures().size();
    Advance(1s);
    Advance(1s);
    EXPECT_TRUE(E("wifitable") == table);  // the same element: not replaced
    EXPECT_EQ(actions.tray->pictures().size(), pictures);
}

TEST_F(MainWindowTest, DisconnectButtonDropsTheNetwork) {
    SetRadio({{"Tavrin-Free", 80, 1}});
    Create();
    Advance(1s);
    Element button;
    // The button is picked out by its exact class, so changing that class in the page's markup
    // means changing it here.
    VisitElements(E("wificonnectinfo"), [&](const Element& e) {
        if (e.attributeOr("class", "") == "close mydiv") {
            button = e;
        }
    });
    ASSERT_TRUE(button);
    main->view()->click(button, kByMouse);
    // The press only drops the connection. The connected block disappears with the next refresh.
    Advance(1s);
    EXPECT_EQ(Cls("wificonnect"), "top top1 hide");
}

// ---- timers on the virtual clock ----

TEST_F(MainWindowTest, FourHoursGiveOneReport) {
    Create();
    // Creation sends a report of its own, which must not be counted with the timer's.
    actions.calls.clear();
    // One second short of four hours, 14399 s, gives none, and the next second gives exactly one.
    // This pins down the interval and also shows that time jumps do not add reports.
    Advance(4h - 1s);
    EXPECT_EQ(actions.count("report"), 0u);
    Advance(1s);
    EXPECT_EQ(actions.count("report"), 1u);
}

TEST_F(MainWindowTest, HourlyOnlineCheckOnlyWhenLoggedIn) {
    Create();
    actions.calls.clear();
    Advance(1h);
    // The timer runs without a log-in too, but its tick starts nothing.
    EXPECT_EQ(actions.count("onlinecheck"), 0u);
    // Changes only the context, after creation. The next tick finds the log-in, so the window must
    // look at it on each tick and not just once at the start.
    SavedLogin();
    Advance(1h);
    EXPECT_EQ(actions.count("onlinecheck"), 1u);
}

TEST_F(MainWindowTest, RefreshRunsUnderAnOpenMessageBox) {
    SavedLogin();
    Create();
    bool listedDuringBox = false;
    // Runs in the place of an open box, while the window is still inside its handler for the
    // network result. The refresh must therefore work when it is entered from another handler.
    actions.messageBox = [&](std::string_view) {
        Advance(1s);  // the nested loop dispatches the timer
        listedDuringBox = static_cast<bool>(E("wifitable"));
        return RecordingActions::Closed(0, 0);
    };
    // The empty text is what brings up the default failure box.
    Post(UM_NETWORK_RESULT, 0, "");
    EXPECT_TRUE(listedDuringBox);
}

// ---- tray, close, show ----

TEST_F(MainWindowTest, TrayDoubleClickShowsTheHiddenWindow) {
    Create();
    Click("close");
    // With a tray icon present, the page's close button only hides the window and the program goes
    // on.
    EXPECT_FALSE(Rec().visible);
    ASSERT_TRUE(actions.tray->doubleClick());
    Pump();
    EXPECT_TRUE(Rec().visible);
}

TEST_F(MainWindowTest, WithoutATrayHostCloseMinimises) {
    // Set before Create, because the window asks for its tray icon while it is being created.
    // Without an icon nothing could bring a hidden window back, so closing minimises it instead.
    actions.trayHost = false;
    Create();
    Click("close");
    EXPECT_TRUE(Rec().visible);
    EXPECT_TRUE(Rec().minimized);
}

TEST_F(MainWindowTest, MinimiseAndShowRequest) {
    Create();
    Click("min");
    EXPECT_TRUE(Rec().minimized);
    // The request carries the startup id as its text. The window has to pass it on to the backend
    // as well as restore itself and take the focus.
    core::PostResult(main->id(), kUmShowRequest, 0, "startup-id-1");
    Pump();
    EXPECT_FALSE(Rec().minimized);
    EXPECT_EQ(Rec().startupId, "startup-id-1");
    EXPECT_EQ(backend.focus(), main->id());
}

TEST_F(MainWindowTest, TrayRightPressOpensTheMenuAboveTheCursor) {
    Create();
    backend.setCursor(Point{1200, 780});
    ASSERT_TRUE(actions.tray->rightPress());
    Pump();
    EXPECT_TRUE(actions.has("traymenu"));
    EXPECT_EQ(actions.lastMenuOwner, main->id());
    // The menu ends 5 pixels left of and above the cursor and is 180 by 108: right 1200 - 5 =
    // 1195, left 1195 - 180 = 1015, bottom 780 - 5 = 775, top 775 - 108 = 667.
    EXPECT_EQ(Edges(actions.lastMenuRect), (std::vector<int>{1015, 667, 1195, 775}));
}

TEST_F(MainWindowTest, TrayMenuIsOwnedByTheOpenDialog) {
    Create();
    // The right press reaches the main window while this dialog is open over it.
    ProbeChild child(system, main->id(), core::UM_TRAY, kTrayRightPress);
    platform::WindowId childId = 0;
    RunModal(*main, child, Rect{0, 0, 555, 275});
    // The dialog has closed by now, so its id is taken from the backend's list of destroyed
    // windows, where it is the last entry.
    childId = backend.destroyed().back();
    EXPECT_EQ(actions.lastMenuOwner, childId);
}

TEST_F(MainWindowTest, TitleMenuBelowAndLeftOfTheCursor) {
    Create();
    backend.setCursor(Point{900, 30});
    Click("titlemenu");
    // The menu's top right corner is at the cursor, and its size is 180 by 142: left 900 - 180 =
    // 720, bottom 30 + 142 = 172.
    EXPECT_EQ(Edges(actions.lastMenuRect), (std::vector<int>{720, 30, 900, 172}));
}

TEST_F(MainWindowTest, CloseMessageRemovesTheTrayAndQuits) {
    Create();
    HeadlessTray* tray = actions.tray;
    main->PostClose(0, 0);
    Pump();
    // The icon must be taken away on closing and not left to the end of the window object, which
    // still exists here.
    EXPECT_FALSE(tray->shown());
    EXPECT_TRUE(quitSeen);
    EXPECT_FALSE(main->isAlive());
}

TEST_F(MainWindowTest, WindowManagerCloseQuits) {
    Create();
    // A close asked for by the window manager ends the program even though a tray icon exists,
    // unlike the close button on the page.
    backend.requestClose(main->id());
    Pump();
    EXPECT_TRUE(quitSeen);
}

}  // namespace
}  // namespace tvl::ui::testing

namespace tvl::ui::testing {
namespace {

TEST_F(MainWindowTest, NativeTrayMenuItemsCarryTheTrayMenuPagesLabels) {
    Create();
    const service::WorkerEnv env;  // no worker runs
    // Uses the program's own actions instead of the recording ones, because the labels are to come
    // from the real tray menu page in the pack.
    ClientMainWindowActions program({ctx.get(), &env}, &pack, nullptr);
    const std::vector<TrayMenuItem> items = program.trayMenuItems(*main);
    std::vector<std::string> labels;
    for (const auto& item : items) {
        labels.push_back(item.label);
    }
    // The order counts too: the first item is activated below by its position.
    EXPECT_EQ(labels, (std::vector<std::string>{"显示主界面", "访问官网", "退出"}));
    // The first brings the hidden window back.
    main->native()->hide();
    items[0].activate();
    EXPECT_TRUE(Rec().visible);
}

TEST_F(MainWindowTest, KeyboardReachesTabsAndTheStartButton) {
    Create();
    // Enter on a focused tab and Space on the focused link act as a click does.
    main->view()->setFocus(E("gj"));
    main->view()->keyEvent(kKeyDown, kKeyEnter);
    Pump();
    EXPECT_EQ(main->currentTab(), 1);
    main->view()->setFocus(E("startnetwork"));
    main->view()->keyEvent(kKeyDown, kKeyEnter);
    Pump();
    // Nobody is logged in, so the start button leads to the log-in chain, just as it does with the
    // mouse.
    EXPECT_TRUE(actions.has("loginchain"));
}

}  // namespace
}  // namespace tvl::ui::testing
