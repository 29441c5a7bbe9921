// The tray chooser and the headless tray: what it records and what the main window receives.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "client/ui/framework/tray.h"
#include "platform/message_queue.h"

namespace tvl::ui {
namespace {

TEST(TrayChooserTest, WatcherThenStatusIconThenNoneAndTheOverrideWins) {
    struct Case {
        std::optional<std::string_view> override;
        bool watcher;
        bool statusIcon;
        TrayKind expected;
    };
    const Case cases[] = {
        {std::nullopt, true, true, TrayKind::AppIndicator},
        {std::nullopt, true, false, TrayKind::AppIndicator},
        {std::nullopt, false, true, TrayKind::StatusIcon},
        {std::nullopt, false, false, TrayKind::None},
        {"statusicon", true, true, TrayKind::StatusIcon},
        {"none", true, true, TrayKind::None},
        {"appindicator", false, false, TrayKind::AppIndicator},
        {"", false, true, TrayKind::StatusIcon},             // empty: no override
        {"StatusIcon", true, true, TrayKind::AppIndicator},  // unknown spelling: ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseTray(c.override, c.watcher, c.statusIcon), c.expected)
            << c.override.value_or("(unset)") << " " << c.watcher << c.statusIcon;
    }
    EXPECT_EQ(TrayKindName(TrayKind::AppIndicator), "appindicator");
    EXPECT_EQ(TrayKindName(TrayKind::StatusIcon), "statusicon");
    EXPECT_EQ(TrayKindName(TrayKind::None), "none");
}

TEST(TrayChooserTest, PicturesAreNamedInThePrivateThemeAndClampedToTheSet) {
    EXPECT_EQ(TrayIconName(101), "tavrinwifi-101");
    EXPECT_EQ(TrayIconName(105), "tavrinwifi-105");
    EXPECT_EQ(TrayIconName(7), "tavrinwifi-101");
    EXPECT_EQ(TrayIconName(900), "tavrinwifi-105");
}

struct Recorder : platform::MessageHandler {
    std::vector<std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>> got;
    std::intptr_t handleMessage(platform::Message& msg) override {
        got.emplace_back(msg.id, msg.wParam, msg.lParam);
        return 0;
    }
};

TEST(HeadlessTrayTest, ClicksBecomeTheCallbackMessageUntilTheIconIsRemoved) {
    platform::MessageLoop loop;
    Recorder main;
    const platform::WindowId id = loop.createWindow(&main);
    constexpr std::uint32_t kCallback = platform::kWmUser + 7;
    HeadlessTray tray(id, kCallback, 101);
    EXPECT_TRUE(tray.shown());
    for (const int picture : {103, 102, 105}) {
        tray.setPicture(picture);
    }
    EXPECT_EQ(tray.picture(), 105);
    EXPECT_EQ(tray.pictures(), (std::vector<int>{101, 103, 102, 105}));

    ASSERT_TRUE(tray.doubleClick());
    ASSERT_TRUE(tray.rightPress());
    platform::Message msg;
    while (loop.peekMessage(msg)) {
        loop.dispatch(msg);
    }
    using Row = std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>;
    EXPECT_EQ(main.got, (std::vector<Row>{{kCallback, kTrayIconId, kTrayLeftDoubleClick},
                                          {kCallback, kTrayIconId, kTrayRightPress}}));

    tray.remove();
    EXPECT_FALSE(tray.shown());
    EXPECT_FALSE(tray.rightPress());
    tray.setPicture(104);
    EXPECT_EQ(tray.picture(), 105);
    EXPECT_FALSE(loop.peekMessage(msg));
    loop.destroyWindow(id);
}

TEST(HeadlessTrayTest, KeepsTheMenuItsCallerGave) {
    platform::MessageLoop loop;
    Recorder main;
    const platform::WindowId id = loop.createWindow(&main);
    HeadlessTray tray(id, platform::kWmUser + 7, 101);
    int shown = 0;
    tray.setMenu({{"显示主界面", [&] { ++shown; }}, {"退出", [] {}}}, 0);
    ASSERT_EQ(tray.menu().size(), 2u);
    EXPECT_EQ(tray.menu()[1].label, "退出");
    tray.menu()[0].activate();
    EXPECT_EQ(shown, 1);
    loop.destroyWindow(id);
}

}  // namespace
}  // namespace tvl::ui
