#include <gtest/gtest.h>

#include "client/ui/engine/headless_renderer.h"
#include "client/ui/framework/page_input.h"
#include "tests/ui_framework/window_fixture.h"

namespace tvl::ui::testing {
namespace {

TEST(WindowClassTest, TableHoldsEveryKindWithItsPageStripAndShadow) {
    struct Row {
        const char* name;
        const char* page;
        int stripRight;
        int shadow;
        WindowKind kind;
    };
    const Row rows[] = {
        {"tvlMain", "index.html", 950, 2, WindowKind::Main},
        {"tvlTitleMenu", "titlemenu.html", 620, 2, WindowKind::Menu},
        {"tvlTrayMenu", "titles.html", 620, 2, WindowKind::Menu},
        {"tvlLogin", "login.html", 620, 2, WindowKind::Child},
        {"tvlRegister", "register.html", 620, 2, WindowKind::Child},
        {"tvlFindPwd", "findpwd.html", 620, 2, WindowKind::Child},
        {"tvlUser", "person.html", 620, 4, WindowKind::Child},
        {"tvlKick", "kick.html", 620, 2, WindowKind::Child},
        {"tvlMsg", "msg.html", 620, 2, WindowKind::Child},
        {"tvlAbout", "about.html", 620, 2, WindowKind::Child},
        {"tvlAddZzh", "addzzh.html", 620, 2, WindowKind::Child},
        {"tvlCeSu", "cesu.html", 620, 2, WindowKind::Child},
    };
    ASSERT_EQ(WindowClasses().size(), std::size(rows));
    for (const Row& row : rows) {
        const WindowClass* cls = FindWindowClass(row.name);
        ASSERT_NE(cls, nullptr) << row.name;
        EXPECT_EQ(cls->page, row.page);
        EXPECT_EQ(cls->strip.left, 40);
        EXPECT_EQ(cls->strip.top, 0);
        EXPECT_EQ(cls->strip.right, row.stripRight);
        EXPECT_EQ(cls->strip.bottom, 40);
        EXPECT_EQ(cls->shadowSize, row.shadow);
        EXPECT_EQ(cls->kind, row.kind);
    }
    EXPECT_EQ(FindWindowClass("tvlmain"), nullptr);
}

TEST(WindowClassTest, StripHitTestTakesLeftAndTopEdgesNotRightAndBottom) {
    struct Case {
        const char* cls;
        int x;
        int y;
        bool onBehavior;
        HitTest expected;
    };
    const Case cases[] = {
        {"tvlMain", 39, 0, false, HitTest::Client},
        {"tvlMain", 40, 0, false, HitTest::Caption},
        {"tvlMain", 40, 39, false, HitTest::Caption},
        {"tvlMain", 40, 40, false, HitTest::Client},
        {"tvlMain", 949, 10, false, HitTest::Caption},
        {"tvlMain", 950, 10, false, HitTest::Client},
        {"tvlMain", 500, -1, false, HitTest::Client},
        {"tvlLogin", 619, 39, false, HitTest::Caption},
        {"tvlLogin", 620, 10, false, HitTest::Client},
        {"tvlLogin", 39, 39, false, HitTest::Client},
        // The dialogs' close links sit in the strip: a press on them goes to the link.
        {"tvlLogin", 600, 10, true, HitTest::Client},
        // Menus have no strip: it would cover their first item.
        {"tvlTitleMenu", 100, 10, false, HitTest::Client},
        {"tvlTrayMenu", 40, 0, false, HitTest::Client},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripHitTest(*FindWindowClass(c.cls), c.x, c.y, c.onBehavior), c.expected)
            << c.cls << " " << c.x << "," << c.y;
    }
}

TEST(WindowClassTest, MenusOpenAtTheCursorAndStayInsideTheWorkArea) {
    const Rect work{0, 30, 1280, 800};  // a panel at the top
    struct Case {
        Point cursor;
        Rect expected;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100, 300, 250}},     // room: at the cursor
        {{1200, 100}, {1000, 100, 1200, 250}},  // right edge: opens to the left
        {{100, 790}, {100, 640, 300, 790}},     // bottom edge: opens upwards
        {{100, 5}, {100, 30, 300, 180}},        // over the top panel: pushed below it
    };
    for (const Case& c : cases) {
        const Rect r = PlaceMenu(c.cursor, Point{200, 150}, work);
        EXPECT_EQ(std::tie(r.left, r.top, r.right, r.bottom),
                  std::tie(c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
            << c.cursor.x << "," << c.cursor.y;
    }
    const Rect centred = CentreOn(Rect{100, 100, 1050, 700}, Point{620, 400});
    EXPECT_EQ(centred.left, 265);
    EXPECT_EQ(centred.top, 200);
}

TEST_F(WindowTest, CreateHandlerLoadsThePageServesItsSheetAndSetsTheShadow) {
    const auto& r = rec(main);
    EXPECT_EQ(r.className, "tvlMain");
    EXPECT_EQ(r.title, "TavrinWIFI助手");
    EXPECT_TRUE(main.close);
    auto& renderer = dynamic_cast<HeadlessRenderer&>(main.view()->renderer());
    const auto* sheet = renderer.resource("css/main.css");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->loaded);
    EXPECT_EQ(main.shadow().params().size, 2);
    EXPECT_EQ(main.shadow().params().offsetX, 0);
    EXPECT_EQ(main.shadow().params().offsetY, 0);

    TestWindow user(system, &pack, "tvlUser");
    ASSERT_TRUE(user.Create(main.id(), Rect{0, 0, 620, 400}));
    EXPECT_EQ(user.shadow().params().size, 4);
    // A child's title is its page's <title>; without one (person.html is missing) "test".
    EXPECT_EQ(rec(user).title, "test");
    TestWindow login(system, &pack, "tvlLogin");
    ASSERT_TRUE(login.Create(main.id(), Rect{0, 0, 620, 400}));
    EXPECT_EQ(rec(login).title, "登录 窗口");
    EXPECT_FALSE(login.Create(main.id(), Rect{0, 0, 620, 400}));  // exists already
}

TEST_F(WindowTest, TheStripMovesTheWindowOnlyInsideIt) {
    struct Case {
        int x;
        int y;
        bool moves;
    };
    const Case cases[] = {{39, 5, false},  {40, 5, true},  {40, 39, true},
                          {40, 40, false}, {949, 0, true}, {950, 0, false}};
    for (const Case& c : cases) {
        const Rect before = rec(main).rect;
        backend.drag(main.id(), c.x, c.y, 30, 20);
        const Rect after = rec(main).rect;
        EXPECT_EQ(after.left - before.left, c.moves ? 30 : 0) << c.x << "," << c.y;
        EXPECT_EQ(after.top - before.top, c.moves ? 20 : 0) << c.x << "," << c.y;
        EXPECT_EQ(after.width(), 950);
    }
}

TEST_F(WindowTest, APressOnALinkInTheStripGoesToTheLinkNotToTheDrag) {
    backend.setElementBox(main.id(), "titlemenu", Rect{900, 5, 930, 35});
    backend.setElementBox(main.id(), "plain", Rect{100, 5, 130, 35});
    const Rect before = rec(main).rect;
    backend.drag(main.id(), 910, 10, 30, 20);
    EXPECT_EQ(rec(main).rect.left, before.left);
    EXPECT_TRUE(main.behaviors.empty());  // posted, not handled inside the press
    Pump();
    ASSERT_EQ(main.behaviors.size(), 2u);  // sinking, then handled
    EXPECT_EQ(main.behaviors[1].target, "titlemenu");
    EXPECT_EQ(main.behaviors[1].event, kHyperlinkClickHandled);
    // An element without a behaviour does not take the strip.
    backend.drag(main.id(), 110, 10, 30, 20);
    EXPECT_EQ(rec(main).rect.left, before.left + 30);
}

TEST_F(WindowTest, MainWindowIgnoresMaximiseAndTheStripDoubleClick) {
    backend.doubleClick(main.id(), 100, 10);
    backend.requestMaximize(main.id());
    EXPECT_EQ(rec(main).maximized, 0);
    EXPECT_EQ(rec(main).rect.width(), 950);
}

TEST_F(WindowTest, MainWindowGoneEndsTheClientAndRemovesTheTray) {
    int trayRemoved = 0;
    system.setTrayRemover([&] { trayRemoved++; });
    backend.requestClose(main.id());
    Pump();
    EXPECT_FALSE(main.isAlive());
    EXPECT_EQ(trayRemoved, 1);
    EXPECT_TRUE(quitSeen);
    EXPECT_EQ(quitCode, 0);
    EXPECT_EQ(system.mainWindow(), 0u);
}

TEST_F(WindowTest, MissingPageGivesABlankWindowThatStillMovesAndCloses) {
    TestWindow about(system, nullptr, "tvlAbout");  // no pack at all
    ASSERT_TRUE(about.Create(main.id(), Rect{0, 0, 620, 400}));
    EXPECT_FALSE(about.close);
    backend.drag(about.id(), 100, 10, 5, 5);
    EXPECT_EQ(rec(about).rect.left, 5);
    about.PostClose();
    Pump();
    EXPECT_FALSE(about.isAlive());
    EXPECT_TRUE(main.isAlive());
}

TEST_F(WindowTest, PageInputReachesTheViewOnlyThroughTheQueue) {
    const Element go = main.view()->findById("go");
    auto click = [&](std::uint64_t serial) {
        auto input = std::make_unique<PageInput>();
        input->serial = serial;
        return PostPageInput(main.id(), std::move(input));
    };
    ASSERT_TRUE(click(go.serial()));
    ASSERT_TRUE(click(987654));  // an element of no page: dropped
    Pump();
    ASSERT_EQ(main.behaviors.size(), 2u);  // sinking, then handled
    EXPECT_EQ(main.behaviors[0].event, kButtonPressSinking);
    EXPECT_EQ(main.behaviors[1].event, kButtonPressHandled);
    EXPECT_EQ(main.behaviors[1].target, "go");
    // An element without id "close" never matches, whatever its text.
    ASSERT_TRUE(click(main.view()->findById("plain").serial()));
    Pump();
    EXPECT_TRUE(main.isAlive());
}

TEST_F(WindowTest, FilteredTypingKeepsTheEngineValue) {
    TestWindow login(system, &pack, "tvlLogin");
    ASSERT_TRUE(login.Create(main.id(), Rect{0, 0, 620, 400}));
    const Element code = login.view()->findById("code");
    auto input = std::make_unique<PageInput>();
    input->kind = PageInput::Kind::Value;
    input->serial = code.serial();
    input->text = "1a2b345";
    PostPageInput(login.id(), std::move(input));
    Pump();
    EXPECT_EQ(code.value(), "1234");
}

TEST_F(WindowTest, UnknownMessagesGoToTheWindowWithTheirResult) {
    EXPECT_EQ(platform::SendMessage(main.id(), platform::kWmUser + 1, 0), 42);
    EXPECT_EQ(main.messages, std::vector<std::uint32_t>{platform::kWmUser + 1});
}

TEST_F(WindowTest, WebBrowserWidgetGetsAPageAtTheFirstWebNavigation) {
    const Element web = main.view()->findById("web");
    EXPECT_NE(web.control(), 0u);
    EXPECT_EQ(main.webPageOf(web), nullptr);
    EXPECT_FALSE(main.Navigate(web, "file:///etc/passwd"));
    EXPECT_FALSE(main.Navigate(web, "javascript:alert(1)"));
    EXPECT_TRUE(backend.webPages().empty());
    EXPECT_TRUE(main.Navigate(web, "https://example.org/a"));
    EXPECT_TRUE(main.Navigate(web, "HTTP://example.org/b"));
    ASSERT_EQ(backend.webPages().size(), 1u);
    EXPECT_EQ(backend.webPages()[0]->window, main.id());
    EXPECT_EQ(backend.webPages()[0]->urls,
              (std::vector<std::string>{"https://example.org/a", "HTTP://example.org/b"}));
    EXPECT_FALSE(main.Navigate(main.view()->findById("go"), "https://example.org"));
    main.Destroy();
    EXPECT_FALSE(backend.webPages()[0]->alive);
}

TEST_F(WindowTest, AWebPageThatCannotBeMadeIsReportedAndTheWindowGoesOn) {
    backend.setWebPagesFail(true);
    const Element web = main.view()->findById("web");
    EXPECT_FALSE(main.Navigate(web, "https://example.org"));
    EXPECT_TRUE(main.isAlive());
}

TEST_F(WindowTest, ShadowFollowsTheWindowAndGoesWithIt) {
    ASSERT_EQ(backend.shadows().surfaces().size(), 1u);
    const auto state = backend.shadows().surfaces()[0];
    main.native()->show();
    EXPECT_TRUE(state->visible);
    EXPECT_EQ(state->bitmap.width, 950 + 4);
    main.native()->move(200, 150);
    EXPECT_EQ(state->x, 198);
    EXPECT_EQ(state->y, 148);
    main.Destroy();
    EXPECT_FALSE(state->alive);

    backend.setComposited(false);
    TestWindow about(system, &pack, "tvlAbout");
    ASSERT_TRUE(about.Create(0, Rect{0, 0, 620, 400}));
    EXPECT_EQ(backend.shadows().surfaces().size(), 1u);  // none without compositing
}

TEST_F(WindowTest, RetainedHandlesOutliveNothingAfterTheWindowObject) {
    Element kept;
    {
        TestWindow login(system, &pack, "tvlLogin");
        ASSERT_TRUE(login.Create(main.id(), Rect{0, 0, 620, 400}));
        kept = login.close;
        EXPECT_GT(kept.useCount(), 2);
        const platform::WindowId id = login.id();
        login.Destroy();
        EXPECT_FALSE(backend.record(id)->alive);
    }
    EXPECT_EQ(kept.useCount(), 1);
}

}  // namespace
}  // namespace tvl::ui::testing
