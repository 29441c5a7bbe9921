// The client's dialogs and menus through the real renderer: GTK windows and WebKitGTK under a
// private X server, over a plain test owner, with the shipped pack and the simulator's pages.
// Each window is screenshot into build/screenshots/; a real click reaches a kick button and a
// menu item; the speed-test page's alert() shows nothing.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/ui/gtk/gtk_backend.h"
#include "client/ui/windows/about_window.h"
#include "client/ui/windows/cesu_window.h"
#include "client/ui/windows/kick_window.h"
#include "client/ui/windows/msg_window.h"
#include "client/ui/windows/title_menu_window.h"
#include "client/ui/windows/tray_menu_window.h"
#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_gtk/display_support.h"
#include "tests/ui_gtk/private_display.h"
#include "tests/ui_windows/windows_fixture.h"

namespace tvl::ui::testing {
namespace {

using namespace std::chrono_literals;

// What all tests of this program share, built once in main. The order of the members matters:
// config needs dir, backend needs loop and system needs backend, and they are destroyed the other
// way round.
struct Shared {
    test::TempDir dir;
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    std::unique_ptr<test::SimulatorProcess> sim;
    platform::MessageLoop loop;
    GtkWindowBackend backend{loop};
    WindowSystem system{backend};
    CXMLDocument pack{std::filesystem::path(TVL_UI_PACK_FILE)};
};
// Set by main around RUN_ALL_TESTS and null outside it, so fixtures may use it but static
// initialisers may not.
Shared* shared = nullptr;

// A kick message as the window takes it: the word kick directly followed by JSON. The three
// literals join into one string, and the names mix Latin and Chinese text to exercise the ANSI
// conversion and the fonts.
const char* const kThreeDevices = R"(kick{"status":200,"data":{"onlinedevices":[)"
                                  R"({"clientId":"DEV-A","method":"iPhone 15"},)"
                                  R"({"clientId":"DEV-B","method":"华为 MatePad 平板"},)"
                                  R"({"clientId":"DEV-C","method":"ThinkPad 笔记本"}]}})";

struct WindowsDisplayTest : ::testing::Test {
    // A plain owner page behind the dialogs.
    std::string ownerBytes =
        BuildPack({{"person.html",
                    "<html><body style='margin:0;background:#dde1e8;font:14px sans-serif'>"
                    "<div style='height:40px;background:#1f6fe5'></div></body></html>"}});
    // Built from ownerBytes and used by owner, so these three members must keep their order.
    CXMLDocument ownerPack = CXMLDocument::FromBytes(Bytes(ownerBytes));
    TestOwner owner{shared->system, &ownerPack, "tvlUser"};

    void SetUp() override {
        ASSERT_TRUE(shared->pack.isOpen());
        const Rect screen = shared->backend.workArea();
        // At display scale 2 the screen is 640 x 400 logical pixels: the owner fills it.
        const int w = std::min(1000, screen.width());
        const int h = std::min(702, screen.height());
        // Centres the owner. A work area of 1280 x 800 gives 140,49 to 1140,751; one of 640 x 400
        // gives 0,0 to 640,400.
        ASSERT_TRUE(owner.Create(0, Rect{(screen.width() - w) / 2, (screen.height() - h) / 2,
                                         (screen.width() + w) / 2, (screen.height() + h) / 2}));
        owner.native()->show();
        // Dialogs open over this page and show up with it on the screen, so no test starts before
        // it has loaded.
        ASSERT_TRUE(WaitFor([&] { return Renderer(owner).isLoaded(); }));
    }
    void TearDown() override { owner.Destroy(); }

    // Static and public, because EmbeddedView outside the fixture needs it too. The window must
    // already be created, as the renderer is found by its id.
    static WebKitRenderer& Renderer(const Window& w) { return *shared->backend.rendererOf(w.id()); }
    // The window's page has loaded, its behaviour boxes came and its pictures decoded.
    static void Ready(Window& w, const char* boxOf) {
        WebKitRenderer& r = Renderer(w);
        // The waits build on each other: boxes exist only for a loaded page, and a screenshot
        // taken before the pictures are decoded would show gaps.
        ASSERT_TRUE(WaitFor([&] { return r.isLoaded(); }));
        ASSERT_TRUE(WaitFor([&] { return r.boxOf(w.view()->findById(boxOf)).has_value(); }));
        ASSERT_TRUE(WaitFor([&] { return Eval(r, kPicturesDecoded) != "-1"; }, 20));
        EXPECT_EQ(Eval(r, "return document.fonts.check('14px \"Noto Sans CJK SC\"');"), "true");
    }
    static int Scale(const Window& w) {
        // Goes into the names of the message box screenshots, so runs at scale 1 and scale 2 do
        // not overwrite each other's files.
        return gtk_widget_get_scale_factor(GTK_WIDGET(shared->backend.gtkWindow(w.id())));
    }
    // A real mouse click on `element` of `w`.
    static void Click(Window& w, const Element& element) {
        // The box is relative to the page, so the window's top left corner is passed along to find
        // the spot on the screen. Without a box there is nothing to aim at, and the test fails
        // here rather than clicking somewhere else.
        const auto box = Renderer(w).boxOf(element);
        ASSERT_TRUE(box.has_value());
        const Rect at = w.native()->rect();
        ASSERT_TRUE(ClickAtMiddle({at.left, at.top}, *box));
    }
};

TEST_F(WindowsDisplayTest, MessageBoxesWithBothButtons) {
    struct Case {
        const char* text;
        const char* shot;
        int result;
    };
    // Must outlive the table below, which keeps a bare pointer into it, and must not change once
    // the table is built.
    std::string longText;
    for (int i = 1; i <= 14; ++i) {
        longText +=
            "第" + std::to_string(i) + "条：套餐将于到期后自动续费，余额不足时续费失败。\r\n";
    }
    const Case cases[] = {
        {"密码错误，请重新输入。\n连续输错 5 次后账号将被锁定 30 分钟。", "msg_ok", 1},
        {"您将购买「月卡套餐」，需要支付 30.00 元，确定继续吗？", "msg_zhifu", 1},
        {longText.c_str(), "msg_long", 1},  // scrolls; the button stays in the footer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        owner.whileRunning([&](Window& box) {
            Ready(box, "okbtn");
            // Gives names such as msg_ok_scale1.
            Screenshot(Renderer(box), std::string(c.shot) + "_scale" + std::to_string(Scale(box)));
            Click(box, box.view()->findById("okbtn"));
        });
        // The opener takes text in the ANSI code page, while the literals here are UTF-8. The
        // payment text also expects 1: its OK button has no default focus, but a click on it
        // counts the same.
        EXPECT_EQ(ShowMessageBox(owner, &shared->pack, platform::Utf8ToAnsi(c.text)), c.result);
    }
}

TEST_F(WindowsDisplayTest, AboutBox) {
    owner.whileRunning([&](Window& about) {
        Ready(about, "close");
        Screenshot(Renderer(about), "about");
        Click(about, about.view()->findById("close"));
    });
    RunAboutWindow(owner, &shared->pack, nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

// The embedded speed-test view of the window: the overlay child that is not the page's own view.
WebKitWebView* EmbeddedView(const Window& w) {
    // The window holds a single child, the overlay, and the web views are children of that.
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(shared->backend.gtkWindow(w.id())));
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* c = children; c != nullptr; c = c->next) {
        if (WEBKIT_IS_WEB_VIEW(c->data) &&
            WEBKIT_WEB_VIEW(c->data) != WindowsDisplayTest::Renderer(w).webView()) {
            found = WEBKIT_WEB_VIEW(c->data);
        }
    }
    // Frees the list only; the widgets belong to the container.
    g_list_free(children);
    return found;
}

TEST_F(WindowsDisplayTest, SpeedTestOnTheSimulatorPageAndItsAlertShowsNothing) {
    const platform::Endpoints endpoints = platform::CurrentEndpoints();
    // Makes sure the simulator's address is in force before anything is loaded, so the test does
    // not reach out to a public speed-test page.
    ASSERT_NE(endpoints.speedTestUrl.find("127.0.0.1"), std::string::npos);
    for (const bool alert : {false, true}) {
        SCOPED_TRACE(alert ? "alert" : "plain");
        platform::Endpoints e = endpoints;
        // Appended to a copy in each round, so the second round starts from the plain address
        // again.
        e.speedTestUrl += alert ? "?alert=1" : "";
        // Has to come before the window opens, which takes its address from the current endpoints.
        platform::SetCurrentEndpoints(e);
        // Counts the GTK windows of this process. The call returns a fresh list, which is freed
        // here while the windows stay.
        const auto toplevels = [] {
            GList* list = gtk_window_list_toplevels();
            const guint n = g_list_length(list);
            g_list_free(list);
            return n;
        };
        owner.whileRunning([&](Window& w) {
            Ready(w, "closebtn");
            WebKitWebView* view = nullptr;
            // The embedded view comes later than the page around it; the assignment inside the
            // condition keeps the pointer once it is there.
            ASSERT_TRUE(WaitFor([&] { return (view = EmbeddedView(w)) != nullptr; }));
            // Counted with the dialog already open, so a window added by alert() would be the only
            // difference.
            const guint windows = toplevels();
            ASSERT_TRUE(WaitFor([&] {
                return !webkit_web_view_is_loading(view) &&
                       webkit_web_view_get_estimated_load_progress(view) >= 1.0;
            }));
            if (alert) {
                // alert() returned at once and showed no window of its own.
                ASSERT_TRUE(WaitFor([&] {
                    const char* title = webkit_web_view_get_title(view);
                    return title != nullptr && std::string(title) == "测试网速 · alert";
                }));
                EXPECT_EQ(toplevels(), windows);
            }
            Screenshot(Renderer(w), alert ? "cesu_alert" : "cesu");
            Click(w, w.view()->findById("closebtn"));
        });
        RunCeSuWindow(owner, &shared->pack, nullptr);
    }
    // Puts the simulator's plain address back for the tests that follow.
    platform::SetCurrentEndpoints(endpoints);
}

TEST_F(WindowsDisplayTest, KickWithThreeDevicesAndARealClickOnTheSecond) {
    std::filesystem::create_directories(shared->dir / "settings");
    // Context and env are locals whose addresses go to the window and on to its worker; the wait
    // at the end of the test keeps them alive for long enough.
    core::ClientContext context({shared->dir / "settings", shared->dir / "settings"});
    const service::WorkerEnv env = service::DefaultWorkerEnv();
    owner.whileRunning([&](Window& kick) {
        Ready(kick, "kickauto");
        // The id is repeated on every device row, so all matches are collected in page order;
        // index 1 is DEV-B.
        const auto rows = ElementsWithId(kick, "kick");
        ASSERT_EQ(rows.size(), 3u);
        // Ready waited for the box of kickauto only, so the row to be clicked needs a wait of its
        // own.
        ASSERT_TRUE(WaitFor([&] { return Renderer(kick).boxOf(rows[1]).has_value(); }));
        Screenshot(Renderer(kick), "kick");
        Click(kick, rows[1]);
    });
    // Not logged in and off any hotspot: the kick handshake fails at once and tells the owner.
    EXPECT_TRUE(
        RunKickWindow(owner, &shared->pack, platform::Utf8ToAnsi(kThreeDevices), {&context, &env}));
    // The click picked the second device and not just any row.
    EXPECT_EQ(context.offClient.get(), "DEV-B");
    // The worker's message arrives some time after the window has closed, so the posted list is
    // searched again and again; other messages may stand before it.
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& p : owner.posted) {
            if (p.id == core::UM_NETWORK_RESULT) {
                return true;
            }
        }
        return false;
    }));
    // The worker uses context and env, so it has to finish before they go out of scope.
    EXPECT_TRUE(core::WaitForWorkers(20s));
}

TEST_F(WindowsDisplayTest, BothMenusAndARealClickOnAnItem) {
    core::SetAutorun(true);  // the check shows
    const Rect r = owner.native()->rect();
    // The title menu opens at the cursor, so the pointer is moved first; --sync makes xdotool wait
    // until it has really moved.
    Xdo({"mousemove", "--sync", std::to_string(r.right - 60), std::to_string(r.top + 30)});
    owner.whileRunning([&](Window& menu) {
        Ready(menu, "about");
        Screenshot(Renderer(menu), "titlemenu");
        Click(menu, menu.view()->findById("about"));
    });
    RunTitleMenu(owner, &shared->pack, nullptr);
    // The choice reaches the owner as a posted message, which has to be dispatched first; WaitFor
    // gives the loop time for that.
    ASSERT_TRUE(WaitFor([&] { return !owner.posted.empty(); }));
    EXPECT_EQ(owner.posted[0].id, core::UM_SHOW_ABOUT);
    EXPECT_TRUE(owner.posted[0].childGone);
    // Undoes the setting from the top of the test, so later tests start with autorun off.
    core::SetAutorun(false);

    // The tray menu opens above and left of a click at the bottom right.
    Xdo({"mousemove", "--sync", std::to_string(r.right - 20), std::to_string(r.bottom - 20)});
    // Keys: Down focuses the first item (the ring shows), Escape closes without action.
    ModalResult result;
    owner.whileRunning([&](Window& menu) {
        Ready(menu, "quit");
        // A real key press through the X server, so this also shows that the menu holds the
        // keyboard focus.
        ASSERT_TRUE(Xdo({"key", "Down"}));
        const Element first = menu.view()->findById("showmainwnd");
        // The key is handled a little later; without the wait the screenshot could miss the focus
        // ring.
        ASSERT_TRUE(WaitFor([&] { return menu.view()->focus() == first; }));
        Screenshot(Renderer(menu), "traymenu");
        ASSERT_TRUE(Xdo({"key", "Escape"}));
    });
    // The window is built and run by hand here, as the test wants the ModalResult itself.
    CTrayMenuWindow tray(shared->system, &shared->pack, nullptr, owner);
    result =
        RunModal(owner, tray, TrayMenuRect(shared->backend.cursorPosition()), Placement::AsGiven);
    EXPECT_EQ(result.end, ModalResult::End::Closed);
    EXPECT_EQ(result.lParam, 0);
    EXPECT_TRUE(owner.native()->isVisible());
}

}  // namespace
}  // namespace tvl::ui::testing

int main(int argc, char** argv) {
    // Everything that needs a display is built inside the callback, once the private X server is
    // there.
    return tvl::ui::testing::RunOnPrivateDisplay(argc, argv, "1280x800x24", [] {
        tvl::ui::testing::Shared shared;
        shared.sim =
            std::make_unique<tvl::test::SimulatorProcess>(TAVRINSIM_PATH, shared.dir.path());
        // Without the simulator no test could work, so the program stops here with a failing
        // status instead of reporting a row of failed tests.
        if (!shared.sim->ready()) {
            std::fprintf(stderr, "tavrinsim did not start\n");
            return 1;
        }
        // The order counts: the simulator writes down its addresses, the variable names that file,
        // the reload reads it, and only then do the tests run.
        setenv("TAVRINNET_ENDPOINTS", shared.sim->endpointsFile().c_str(), 1);
        tvl::platform::ReloadCurrentEndpoints();
        tvl::ui::testing::shared = &shared;
        const int rc = RUN_ALL_TESTS();
        // Cleared while the object still exists, so the pointer does not dangle when Shared is
        // destroyed at the end of the callback.
        tvl::ui::testing::shared = nullptr;
        return rc;
    });
}
