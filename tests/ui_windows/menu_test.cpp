// The title and tray menus over a test owner, in a sandbox: the autostart folder, the program
// folder with a fake updater, a fake xdg-open on PATH and endpoints of our own.
#include <sys/syscall.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/ui/windows/msg_window.h"
#include "client/ui/windows/title_menu_window.h"
#include "client/ui/windows/tray_actions.h"
#include "client/ui/windows/tray_menu_window.h"
#include "platform/endpoints.h"
#include "tests/ui_windows/fake_program.h"
#include "tests/ui_windows/windows_fixture.h"

namespace tvl::ui::testing {
namespace {

using test::ScopedEnv;
using test::TempDir;

constexpr std::uint32_t kEnter = kKeyEnter;
constexpr std::uint32_t kEscape = 27;
constexpr std::uint32_t kDown = 40;

// Members are built in declaration order, so dir comes first: the paths that follow are made from
// it, and it is destroyed after them. The test folder stands at the front of PATH, which makes a
// fake xdg-open there win over a real one in /usr/bin.
struct MenuTest : WindowsTest {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv programDir{"TAVRINNET_PROGRAM_DIR", dir.path().string()};
    ScopedEnv path{"PATH", dir.path().string() + ":/usr/bin:/bin"};
    ScopedEnv endpoints{"TAVRINNET_ENDPOINTS", (dir / "endpoints.ini").string()};
    std::unique_ptr<FakeProgram> xdgOpen;
    std::unique_ptr<FakeProgram> updater;

    void SetUp() override {
        // The file has to be written before the reload that reads it. Both addresses carry a path,
        // which lets the tests tell an address used whole from one cut down to its host and port.
        test::WriteText(dir / "endpoints.ini",
                        "[endpoints]\nhelpUrl=http://127.0.0.1:41999/help/start?x=1\n"
                        "homeUrl=http://127.0.0.1:41999/home/index.html\n");
        platform::ReloadCurrentEndpoints();
        xdgOpen = std::make_unique<FakeProgram>(dir / "xdg-open");
        updater = std::make_unique<FakeProgram>(dir / "TVLupd");
        WindowsTest::SetUp();
    }
    void TearDown() override {
        WindowsTest::TearDown();
        ::unsetenv("TAVRINNET_ENDPOINTS");
        // The endpoints member still exists while this body runs, so the variable is unset by hand
        // first; otherwise the reload would read this test's file again and its addresses would
        // stay in force for later tests.
        platform::ReloadCurrentEndpoints();
    }
    std::filesystem::path AutostartFile() const {
        return dir / "config" / "autostart" / "tavrinnet.desktop";
    }

    // Opens the title menu, runs `user` on it, and hands back what the check showed before and
    // after.
    struct Checks {
        std::string before;
        std::string after;
        ModalResult result;
    };
    Checks TitleMenu(const std::function<void(Window&)>& user) {
        Watchdog watchdog(loop);
        Checks checks;
        // Set before RunModal, which returns only once the menu has ended: whatever must happen
        // inside the menu has to be handed over beforehand.
        owner.whileRunning([&](Window& menu) {
            checks.before = menu.view()->findById("autoruncheck").attributeOr("class", "");
            user(menu);
        });
        CTitleMenuWindow menu(system, &pack, nullptr);
        checks.result =
            RunModal(owner, menu, TitleMenuRect(backend.cursorPosition()), Placement::AsGiven);
        // The window object is a local of this function, so its page can still be read after the
        // modal run has ended.
        checks.after = menu.view()->findById("autoruncheck").attributeOr("class", "");
        Pump();
        return checks;
    }
    // The shipped title menu has no update item: a pack of the test's own gives it one.
    void PressUpdateInAPackThatHasIt() {
        const std::string packBytes = BuildPack(
            {{"titlemenu.html", "<html><body><button id=update>检查更新</button></body></html>"}});
        const CXMLDocument withUpdate = CXMLDocument::FromBytes(Bytes(packBytes));
        Watchdog watchdog(loop);
        owner.whileRunning([](Window& m) { PostClick(m, m.view()->findById("update")); });
        // Declared after the pack it reads from, and so destroyed before it.
        CTitleMenuWindow menu(system, &withUpdate, nullptr);
        RunModal(owner, menu, TitleMenuRect({600, 300}), Placement::AsGiven);
    }
    static std::function<void(Window&)> Press(const char* id) {
        // The item is looked up when the menu runs, as no menu exists yet when Press is called.
        // Only the pointer to the id is kept, so callers pass string literals.
        return [id](Window& menu) { PostClick(menu, menu.view()->findById(id)); };
    }
    // Dispatches what the menu left for the owner.
    void Pump() {
        platform::Message msg;
        // Peeks rather than waits, so it returns as soon as the queue is empty, also when the menu
        // left nothing.
        while (loop.peekMessage(msg)) {
            loop.dispatch(msg);
        }
    }
};

TEST_F(MenuTest, AutorunToggledTwiceComesBackToItsFirstState) {
    ASSERT_FALSE(std::filesystem::exists(AutostartFile()));
    // The toggle is checked in three places that must agree: the class of the check in the page,
    // the desktop file on disk and IsAutorunEnabled().
    const Checks first = TitleMenu(Press("autorun"));
    EXPECT_EQ(first.before, "hide");
    EXPECT_EQ(first.after, "show");
    EXPECT_TRUE(std::filesystem::exists(AutostartFile()));
    EXPECT_TRUE(core::IsAutorunEnabled());

    const Checks second = TitleMenu(Press("autorun"));
    EXPECT_EQ(second.before, "show");  // read again at creation
    EXPECT_EQ(second.after, "hide");
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
    EXPECT_FALSE(core::IsAutorunEnabled());
    // The menu does the toggling itself; nothing is posted to the owner for it.
    EXPECT_TRUE(owner.posted.empty());
}

TEST_F(MenuTest, AboutAndChangeUserReachTheOwnerAfterTheMenuIsGone) {
    struct Case {
        const char* item;
        std::uint32_t message;
    };
    for (const Case c :
         {Case{"about", core::UM_SHOW_ABOUT}, Case{"changeuser", core::UM_CHANGE_USER}}) {
        SCOPED_TRACE(c.item);
        // Both cases share one owner, so the message of the first must go before the second is
        // counted.
        owner.posted.clear();
        const Checks checks = TitleMenu([&](Window& menu) {
            const Element item = menu.view()->findById(c.item);
            PostClick(menu, item);
            PostClick(menu, item);  // a double click acts once
        });
        EXPECT_EQ(checks.result.end, ModalResult::End::Closed);
        ASSERT_EQ(owner.posted.size(), 1u);
        EXPECT_EQ(owner.posted[0].id, c.message);
        // childGone and enabled are what the owner saw when the message arrived: the menu had
        // already gone and the owner took input again, so it can open a modal window of its own
        // from there.
        EXPECT_TRUE(owner.posted[0].childGone);
        EXPECT_TRUE(owner.posted[0].enabled);
    }
}

TEST_F(MenuTest, HelpAndUpdateStartTheirPrograms) {
    TitleMenu(Press("help"));
    EXPECT_EQ(xdgOpen->next(), "http://127.0.0.1:41999/tavrinnet/pc/help/index.html");

    // The shipped page leaves "update" out until the updater ships; the menu knows it anyway.
    TitleMenu([](Window& menu) {
        EXPECT_FALSE(menu.view()->findById("update"));
        menu.PostClose(0, 0);
    });
    PressUpdateInAPackThatHasIt();
    EXPECT_EQ(updater->next(), "first");
    // The next() above took the one help address. A wait of zero is enough to show that update did
    // not go through xdg-open as well.
    EXPECT_FALSE(xdgOpen->next(std::chrono::milliseconds(0)).has_value());
}

TEST_F(MenuTest, AMissingProgramIsOneLogLine) {
    ScopedEnv log("TAVRINNET_LOG_FILE", (dir / "debug.log").string());
    // These override the fixture's values for this test. The fakes still lie in dir, but both
    // lookups now point at a folder that is not created, and without /usr/bin in PATH a real
    // xdg-open cannot be found either.
    ScopedEnv nowhere("TAVRINNET_PROGRAM_DIR", (dir / "nowhere").string());
    ScopedEnv noPath("PATH", (dir / "nowhere").string());
    TitleMenu(Press("help"));
    PressUpdateInAPackThatHasIt();
    const std::string logged = test::ReadText(dir / "debug.log");
    std::size_t lines = 0;
    for (char c : logged) {
        lines += c == '\n' ? 1 : 0;
    }
    // One line for each of the two failed starts, counted over the whole log, so an extra line
    // from anywhere else fails the test too.
    EXPECT_EQ(lines, 2u) << logged;
    EXPECT_NE(logged.find("xdg-open could not be started"), std::string::npos) << logged;
    EXPECT_NE(logged.find("TVLupd could not be started"), std::string::npos) << logged;
}

TEST_F(MenuTest, FocusLossAndEscapeCloseWithoutAction) {
    const Checks dropped = TitleMenu([&](Window& menu) { backend.dropFocus(menu.id()); });
    EXPECT_EQ(dropped.result.end, ModalResult::End::Closed);
    const Checks escaped = TitleMenu([](Window& menu) { PostKey(menu, kEscape); });
    EXPECT_EQ(escaped.result.lParam, 0);
    // Escape leaves autorun as it was: the check stays hidden and no desktop file appears.
    EXPECT_EQ(escaped.after, "hide");
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));
    EXPECT_TRUE(owner.posted.empty());
    EXPECT_FALSE(xdgOpen->next(std::chrono::milliseconds(0)).has_value());
}

TEST_F(MenuTest, DownMovesThroughTheItemsAndEnterActivates) {
    // Down, Down: autorun, then about; Enter shows the about box.
    TitleMenu([](Window& menu) {
        PostKey(menu, kDown);
        PostKey(menu, kDown);
        PostKey(menu, kEnter);
    });
    // One Down too few would land Enter on autorun, which posts nothing, so the count also guards
    // the order of the items.
    ASSERT_EQ(owner.posted.size(), 1u);
    EXPECT_EQ(owner.posted[0].id, core::UM_SHOW_ABOUT);
}

TEST_F(MenuTest, MenusOpenAtTheirRectanglesInsideTheWorkArea) {
    struct Case {
        Point cursor;
        Rect workArea;
        Rect title;
        Rect tray;
    };
    const Rect screen{0, 0, 1280, 800};
    const Rect topPanel{0, 28, 1280, 800};
    // The title menu is 180 x 142 with its top right corner at the cursor; the tray menu is 180 x
    // 108 with its bottom right corner 5 px left of and above it. Each is then shifted into the
    // work area without changing size. For the cursor at 1250,10 the tray menu would span -103 to
    // 5 vertically, and the panel's lower edge at 28 moves it to 28 to 136.
    const Case cases[] = {
        // Mid screen: the title menu hangs left of the cursor, the tray menu ends 5 px short.
        {{700, 300}, screen, {520, 300, 700, 442}, {515, 187, 695, 295}},
        // Tray at the bottom right: both stay on screen.
        {{1275, 795}, screen, {1095, 658, 1275, 800}, {1090, 682, 1270, 790}},
        // Tray in a top panel: the tray menu is pushed below it, not off the top.
        {{1250, 10}, topPanel, {1070, 28, 1250, 170}, {1065, 28, 1245, 136}},
        // At the left edge of a second monitor's work area.
        {{1300, 400}, Rect{1280, 0, 2560, 1024}, {1280, 400, 1460, 542}, {1280, 287, 1460, 395}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cursor.x) + "," + std::to_string(c.cursor.y));
        backend.setCursor(c.cursor);
        backend.setWorkArea(c.workArea);
        platform::WindowId titleId = 0;
        platform::WindowId trayId = 0;
        {
            Watchdog watchdog(loop);
            owner.whileRunning([&](Window& m) {
                // RunTitleMenu keeps its window to itself, so the id is noted while the menu runs
                // and the backend's record is looked up by it afterwards.
                titleId = m.id();
                m.PostClose(0, 0);
            });
            RunTitleMenu(owner, &pack, nullptr);
            owner.whileRunning([&](Window& m) {
                trayId = m.id();
                m.PostClose(0, 0);
            });
            RunTrayMenu(owner, &pack, nullptr);
        }
        for (const auto& [id, want] : {std::pair{titleId, c.title}, std::pair{trayId, c.tray}}) {
            const Rect got = backend.record(id)->rect;
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
        }
    }
}

TEST_F(MenuTest, ShowMainWindowShowsTheModalChildOverIt) {
    Watchdog watchdog(loop);
    owner.native()->hide();  // closed to the tray while a message box runs
    platform::WindowId box = 0;
    int raises = 0;
    owner.whileRunning([&](Window& msg) {
        box = msg.id();
        // The count before the menu opens. Comparing with it shows that the box was raised again,
        // not merely that it had been raised when it opened.
        raises = backend.record(box)->raises;
        owner.whileRunning(
            [](Window& menu) { PostClick(menu, menu.view()->findById("showmainwnd")); });
        RunTrayMenu(owner, &pack, nullptr);  // over the box: it covers the main window
        EXPECT_TRUE(backend.record(owner.id())->visible);
        EXPECT_GT(backend.record(box)->raises, raises);
        EXPECT_EQ(backend.focus(), box);
        msg.PostClose(0, 0);
    });
    ShowMessageBox(owner, &pack, "余额不足");
    // The checks above sit in a callback; without this, a box that did not run would let the test
    // pass with none of them made.
    ASSERT_NE(box, 0u);
}

TEST_F(MenuTest, GowebOpensTheHomePage) {
    Watchdog watchdog(loop);
    owner.whileRunning([](Window& menu) { PostClick(menu, menu.view()->findById("goweb")); });
    RunTrayMenu(owner, &pack, nullptr);
    // Unlike help, the home address is opened exactly as configured, path included.
    EXPECT_EQ(xdgOpen->next(), "http://127.0.0.1:41999/home/index.html");
    EXPECT_TRUE(owner.isEnabled());
}

// A marker the process would write if it ran its clean-up.
struct CleanupMarker {
    std::filesystem::path file;
    // Runs at exit in any process that ends through std::exit or a return from main. With an empty
    // path it writes nothing, which keeps the test process itself quiet.
    ~CleanupMarker() {
        if (!file.empty()) {
            test::WriteText(file, "static destructors ran");
        }
    }
};
// Static storage is the point: a local of the test would not be destroyed by std::exit.
CleanupMarker gMarker;

TEST_F(MenuTest, QuitEndsTheProcessAtOnceWithStatusZero) {
    std::filesystem::create_directories(dir / "settings");
    auto context = std::make_unique<core::ClientContext>(
        core::ClientContext::Paths{dir / "settings", dir / "settings"});
    // Read after the context is built, so anything its construction writes is part of the
    // baseline.
    const std::string settingsBefore = test::ReadText(dir / "settings" / "tavrinnet.ini");
    // Quit ends the whole process, so it is pressed in a forked child and judged from the parent.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, in the child's own copy of memory; the parent's marker stays empty.
        gMarker.file = dir / "cleanup";
        context->userName = std::string("13800138000");  // unsaved: must stay unsaved
        owner.whileRunning([](Window& menu) { PostClick(menu, menu.view()->findById("quit")); });
        RunTrayMenu(owner, &pack, context.get());
        // If the menu returned instead, status 3 would fail the check for zero, and the marker
        // file would appear as well.
        std::exit(3);  // not reached
    }
    // Bounded in real time: the child's pidfd becomes readable when it ends.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(pidfd, 0);
    pollfd p{pidfd, POLLIN, 0};
    // poll gives 1 when the child has ended and 0 after 20 seconds.
    const bool ended = ::poll(&p, 1, 20000) == 1;
    ::close(pidfd);
    // A child that hangs is killed first, or the waitpid below would block for good.
    if (!ended) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Asserted only after waitpid, so the child is reaped even when the test fails here.
    ASSERT_TRUE(ended) << "quit did not end the process";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "cleanup"));
    EXPECT_EQ(test::ReadText(dir / "settings" / "tavrinnet.ini"), settingsBefore);
}

}  // namespace
}  // namespace tvl::ui::testing
