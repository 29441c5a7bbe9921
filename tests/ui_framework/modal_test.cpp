#include <gtest/gtest.h>

#include "client/core/messages.h"
#include "tests/ui_framework/window_fixture.h"

namespace tvl::ui::testing {
namespace {

using End = ModalResult::End;
constexpr Rect kDialog{0, 0, 620, 400};
constexpr Rect kMenu{0, 0, 200, 150};

TEST_F(WindowTest, CloseCodesReachTheOpenerAndOnlyOneOneClosesTheOwner) {
    struct Case {
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool ownerCloses;
    };
    // (1, 1) is the back link of the registration and reset windows: the owner stays.
    const Case cases[] = {{0, 0, false}, {0, 1, false}, {0, 2, false}, {1, 1, false}, {1, 0, true}};
    for (const Case& c : cases) {  // the owner-closing case last
        Watchdog watchdog(loop);
        TestWindow login(system, &pack, "tvlLogin");
        login.created = [&](TestWindow& w) { w.PostClose(c.wParam, c.lParam); };
        const ModalResult result = RunModal(main, login, kDialog);
        EXPECT_EQ(result.end, End::Closed);
        EXPECT_EQ(result.wParam, c.wParam);
        EXPECT_EQ(result.lParam, c.lParam);
        EXPECT_FALSE(login.isAlive());
        EXPECT_TRUE(main.isEnabled());
        EXPECT_TRUE(rec(main).inputEnabled);
        EXPECT_EQ(system.currentChild(), main.id());
        EXPECT_EQ(backend.focus(), main.id());
        Pump();  // the owner's close, if any
        EXPECT_EQ(main.isAlive(), !c.ownerCloses) << c.wParam << "," << c.lParam;
        EXPECT_EQ(quitSeen, c.ownerCloses);
    }
}

TEST_F(WindowTest, ChildIsCentredOnItsOwnerAndRecordedWhileItRuns) {
    Watchdog watchdog(loop);
    TestWindow login(system, &pack, "tvlLogin");
    login.created = [&](TestWindow& w) { w.SetTimer(1, std::chrono::milliseconds(0)); };
    login.onTimer = [&](TestWindow& w, std::uintptr_t) {
        EXPECT_EQ(system.currentChild(), w.id());
        EXPECT_FALSE(rec(main).inputEnabled);
        EXPECT_EQ(rec(w).owner, main.id());
        EXPECT_TRUE(rec(w).visible);
        EXPECT_EQ(backend.zOrder().back(), w.id());
        EXPECT_EQ(backend.focus(), w.id());
        // A press on the gated owner brings the child forward and reaches no page.
        backend.setElementBox(main.id(), "go", Rect{100, 100, 200, 140});
        const int raises = rec(w).raises;
        backend.press(main.id(), 150, 120);
        EXPECT_EQ(rec(w).raises, raises + 1);
        EXPECT_EQ(backend.focus(), w.id());
        EXPECT_EQ(rec(main).pageClicks, 0);
        w.PostClose(0, 7);
    };
    const ModalResult result = RunModalWithTick(main, login, kDialog);
    EXPECT_EQ(result.end, End::Closed);
    EXPECT_EQ(result.lParam, 7);
    const Rect r = rec(login).rect;
    EXPECT_EQ(r.left, 100 + (950 - 620) / 2);
    EXPECT_EQ(r.top, 100 + (600 - 400) / 2);
    EXPECT_TRUE(main.behaviors.empty());
}

TEST_F(WindowTest, RecordGetsItsPreviousValueAndDisablingIsCounted) {
    Watchdog watchdog(loop);
    TestWindow login(system, &pack, "tvlLogin");
    TestWindow msg(system, &pack, "tvlMsg");
    // While the log-in window runs, a worker's result makes the main window open a message box
    // over itself.
    main.onMessage = [&](TestWindow& w, platform::Message&) {
        EXPECT_EQ(w.disableCount(), 1);
        msg.created = [](TestWindow& m) { platform::PostMessage(m.id(), platform::kWmUser, 0); };
        msg.onMessage = [&](TestWindow& m, platform::Message&) {
            EXPECT_EQ(system.currentChild(), m.id());
            EXPECT_EQ(main.disableCount(), 2);
            m.PostClose(0, 0);
        };
        RunModal(w, msg, kDialog);
        EXPECT_EQ(system.currentChild(), login.id());  // not the main window
        EXPECT_EQ(w.disableCount(), 1);
        EXPECT_FALSE(rec(w).inputEnabled);
        login.PostClose(0, 3);
    };
    login.created = [&](TestWindow&) {
        platform::PostMessage(main.id(), core::UM_BALANCE_RESULT, 1);
    };
    const ModalResult result = RunModal(main, login, kDialog);
    EXPECT_EQ(result.lParam, 3);
    EXPECT_EQ(system.currentChild(), main.id());
    EXPECT_EQ(main.disableCount(), 0);
    EXPECT_TRUE(rec(main).inputEnabled);
}

TEST_F(WindowTest, AQuitAskedInABoxOverADialogClimbsToTheMainWindowAndTheBoxIsRecorded) {
    Watchdog watchdog(loop);
    TestWindow user(system, &pack, "tvlLogin");
    TestWindow msg(system, &pack, "tvlMsg");
    ModalResult inner;
    user.created = [&](TestWindow& w) { platform::PostMessage(w.id(), platform::kWmUser, 0); };
    user.onMessage = [&](TestWindow& w, platform::Message&) {
        msg.created = [](TestWindow& m) { platform::PostMessage(m.id(), platform::kWmUser, 0); };
        msg.onMessage = [&](TestWindow& m, platform::Message&) {
            // A box over the dialog the record holds is the current child now.
            EXPECT_EQ(system.currentChild(), m.id());
            m.PostClose(1, 0);
        };
        inner = RunModal(w, msg, kDialog);
        EXPECT_EQ(system.currentChild(), w.id());
    };
    const ModalResult outer = RunModal(main, user, kDialog);
    EXPECT_EQ(inner.wParam, 1u);
    EXPECT_EQ(outer.end, End::Closed);
    EXPECT_EQ(outer.wParam, 1u);  // the dialog closed with the quit flag too
    EXPECT_EQ(outer.lParam, 0);
    Pump();
    EXPECT_FALSE(main.isAlive());
    EXPECT_TRUE(quitSeen);
}

TEST_F(WindowTest, ACloseForAnOuterChildEndsEveryRunOverIt) {
    Watchdog watchdog(loop);
    TestWindow login(system, &pack, "tvlLogin");
    TestWindow msg(system, &pack, "tvlMsg");
    ModalResult inner;
    login.created = [&](TestWindow& w) { w.SetTimer(1, std::chrono::milliseconds(0)); };
    login.onTimer = [&](TestWindow& w, std::uintptr_t) {
        w.KillTimer(1);
        msg.created = [&](TestWindow&) {
            // A worker closes the log-in window while its message box runs.
            std::thread([id = login.id()] { platform::PostMessage(id, kWmClose, 0, 3); }).join();
        };
        inner = RunModal(w, msg, kDialog);
    };
    const ModalResult outer = RunModalWithTick(main, login, kDialog);
    EXPECT_EQ(inner.end, End::OwnerGone);
    EXPECT_EQ(outer.end, End::Closed);
    EXPECT_EQ(outer.lParam, 3);
    // The message box went first.
    ASSERT_EQ(backend.destroyed().size(), 2u);
    EXPECT_EQ(backend.record(backend.destroyed()[0])->className, "tvlMsg");
    EXPECT_EQ(backend.record(backend.destroyed()[1])->className, "tvlLogin");
    EXPECT_TRUE(main.isAlive());
    EXPECT_EQ(main.disableCount(), 0);
    EXPECT_EQ(system.activeRuns(), 0u);
}

TEST_F(WindowTest, QuitInANestedRunEndsEveryRunChildrenFirst) {
    Watchdog watchdog(loop);
    TestWindow login(system, &pack, "tvlLogin");
    TestWindow msg(system, &pack, "tvlMsg");
    ModalResult inner;
    login.created = [&](TestWindow& w) { platform::PostMessage(w.id(), platform::kWmUser + 1, 0); };
    login.onMessage = [&](TestWindow& w, platform::Message&) {
        msg.created = [&](TestWindow&) { loop.postQuit(5); };
        inner = RunModal(w, msg, kDialog);
    };
    const ModalResult outer = RunModal(main, login, kDialog);
    EXPECT_EQ(inner.end, End::Quit);
    EXPECT_EQ(outer.end, End::Quit);
    EXPECT_FALSE(msg.isAlive());
    EXPECT_FALSE(login.isAlive());
    EXPECT_EQ(backend.record(backend.destroyed()[0])->className, "tvlMsg");
    EXPECT_EQ(main.disableCount(), 0);
    EXPECT_EQ(system.currentChild(), main.id());
    platform::Message m;
    EXPECT_FALSE(loop.getMessage(m));  // the quit is still there for the outermost loop
    EXPECT_EQ(m.wParam, 5u);
}

TEST_F(WindowTest, OwnerDestroyedDuringNestedRunsTakesItsChildrenFirst) {
    Watchdog watchdog(loop);
    TestWindow login(system, &pack, "tvlLogin");
    TestWindow msg(system, &pack, "tvlMsg");
    ModalResult inner;
    login.created = [&](TestWindow& w) { platform::PostMessage(w.id(), platform::kWmUser + 1, 0); };
    login.onMessage = [&](TestWindow& w, platform::Message&) {
        // The session ends: something closes the main window under both runs.
        msg.created = [&](TestWindow&) { main.PostClose(0, 0); };
        inner = RunModal(w, msg, kDialog);
    };
    const ModalResult outer = RunModal(main, login, kDialog);
    EXPECT_EQ(inner.end, End::OwnerGone);
    EXPECT_EQ(outer.end, End::OwnerGone);
    ASSERT_EQ(backend.destroyed().size(), 3u);
    EXPECT_EQ(backend.record(backend.destroyed()[0])->className, "tvlMsg");
    EXPECT_EQ(backend.record(backend.destroyed()[1])->className, "tvlLogin");
    EXPECT_EQ(backend.record(backend.destroyed()[2])->className, "tvlMain");
    EXPECT_EQ(system.activeRuns(), 0u);
    Pump();
    EXPECT_TRUE(quitSeen);
}

TEST_F(WindowTest, MenuClosesWhenItLosesTheFocus) {
    struct Case {
        const char* what;
        std::function<void(TestWindow& menu)> act;
        bool mainAlive;
    };
    const Case cases[] = {
        {"focus to another program", [&](TestWindow& m) { backend.dropFocus(m.id()); }, true},
        {"press on the main window", [&](TestWindow&) { backend.press(main.id(), 500, 300); },
         true},
        {"escape", [&](TestWindow& m) { PostEscape(m.id()); }, true},
        {"close for the owner", [&](TestWindow&) { main.PostClose(0, 0); }, false},
    };
    for (const Case& c : cases) {
        Watchdog watchdog(loop);
        TestWindow menu(system, &pack, "tvlTitleMenu");
        backend.setCursor(Point{1200, 780});
        menu.created = [&](TestWindow& w) { w.SetTimer(1, std::chrono::milliseconds(0)); };
        menu.onTimer = [&](TestWindow& w, std::uintptr_t) {
            w.KillTimer(1);
            c.act(w);
        };
        const ModalResult result = RunModalWithTick(main, menu, kMenu);
        EXPECT_EQ(result.end, End::Closed) << c.what;
        EXPECT_FALSE(menu.isAlive());
        const Rect r = rec(menu).rect;  // flipped to stay inside the work area
        EXPECT_EQ(r.left, 1000) << c.what;
        EXPECT_EQ(r.top, 630) << c.what;
        EXPECT_EQ(main.isAlive(), c.mainAlive) << c.what;
        if (c.mainAlive) {
            EXPECT_TRUE(rec(main).inputEnabled) << c.what;
        } else {
            EXPECT_EQ(backend.record(backend.destroyed().front())->className, "tvlTitleMenu");
        }
    }
}

TEST_F(WindowTest, EscapeClosesADialogAsItsCloseLinkButNotTheMainWindow) {
    Watchdog watchdog(loop);
    TestWindow login(system, &pack, "tvlLogin");
    login.created = [&](TestWindow& w) { PostEscape(w.id()); };
    const ModalResult result = RunModal(main, login, kDialog);
    EXPECT_EQ(result.end, End::Closed);
    EXPECT_EQ(result.wParam, 0u);
    EXPECT_EQ(result.lParam, 0);
    PostEscape(main.id());
    Pump();
    EXPECT_TRUE(main.isAlive());
}

TEST_F(WindowTest, TimersOfTheOwnerKeepRunningDuringAModalRun) {
    Watchdog watchdog(loop);
    main.SetTimer(7, std::chrono::seconds(1));
    TestWindow login(system, &pack, "tvlLogin");
    login.created = [&](TestWindow& w) { w.SetTimer(1, std::chrono::milliseconds(2500)); };
    login.onTimer = [&](TestWindow& w, std::uintptr_t) { w.PostClose(0, 0); };
    std::atomic<bool> running{true};
    std::thread ticker([&] {
        while (running) {
            if (clock.waitForBlocked(1, std::chrono::milliseconds(20))) {
                clock.advance(std::chrono::milliseconds(500));
            }
        }
    });
    const ModalResult result = RunModal(main, login, kDialog);
    running = false;
    ticker.join();
    EXPECT_EQ(result.end, End::Closed);
    EXPECT_EQ(main.timers, (std::vector<std::uintptr_t>{7, 7}));
    EXPECT_EQ(login.timers, std::vector<std::uintptr_t>{1});
}

TEST(WindowChurnTest, WindowsComeAndGoWhileWorkersPost) {
    platform::MessageLoop loop;
    HeadlessWindowBackend backend(loop);
    WindowSystem system(backend);
    const std::string bytes = BuildPack({{"msg.html", kDialogPage}});
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(bytes));
    std::atomic<platform::WindowId> target{0};
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                if (core::PostResult(target.load(), core::UM_LOGIN_RESULT, 1, "text")) {
                    posted++;
                }
                std::this_thread::yield();
            }
        });
    }
    int handled = 0;
    for (int round = 0; round < 200; ++round) {
        TestWindow w(system, &pack, "tvlMsg");
        w.onMessage = [&](TestWindow&, platform::Message& msg) {
            EXPECT_EQ(core::MessageTextOf(msg), "text");
            handled++;
        };
        ASSERT_TRUE(w.Create(0, kDialog));
        target = w.id();
        platform::Message msg;
        for (int i = 0; i < 5 && loop.peekMessage(msg); ++i) {
            loop.dispatch(msg);
        }
        target = 0;
    }
    stop = true;
    for (auto& t : workers) {
        t.join();
    }
    platform::Message msg;
    while (loop.peekMessage(msg)) {
        loop.dispatch(msg);
    }
    EXPECT_LE(handled, posted.load());
}

}  // namespace
}  // namespace tvl::ui::testing
