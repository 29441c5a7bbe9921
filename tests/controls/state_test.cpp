// State tables: an event sequence, then the draw state, Down/Checked and the events fired.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/kiv_button.h"
#include "controls/kiv_win_button.h"
#include "controls/pv_button.h"
#include "controls/pv_check_box.h"

namespace tvl::controls {
namespace {

using Events = std::vector<std::string>;

void Record(Control& c, Events& events) {
    c.onMouseEnter = [&](Control&) { events.push_back("enter"); };
    c.onMouseExit = [&](Control&) { events.push_back("exit"); };
    c.onMouseDown = [&](Control&, MouseButton b, int, int) {
        events.push_back(b == MouseButton::Left ? "down" : "rdown");
    };
    c.onMouseUp = [&](Control&, MouseButton b, int, int) {
        events.push_back(b == MouseButton::Left ? "up" : "rup");
    };
    c.onMouseMove = [&](Control&, int, int) { events.push_back("move"); };
    c.onClick = [&](Control&) { events.push_back("click"); };
    c.onDblClick = [&](Control&) { events.push_back("dbl"); };
}

// One letter per input: E enter, L leave, D left down, R right down, U left up, u right up,
// C click, K double click, M move, X disable, Y enable.
void Play(Control& c, const std::string& script) {
    for (char ch : script) {
        switch (ch) {
            case 'E':
                c.mouseEnter();
                break;
            case 'L':
                c.mouseLeave();
                break;
            case 'D':
                c.mouseDown(MouseButton::Left, 1, 1);
                break;
            case 'R':
                c.mouseDown(MouseButton::Right, 1, 1);
                break;
            case 'U':
                c.mouseUp(MouseButton::Left, 1, 1);
                break;
            case 'u':
                c.mouseUp(MouseButton::Right, 1, 1);
                break;
            case 'C':
                c.click();
                break;
            case 'K':
                c.dblClick();
                break;
            case 'M':
                c.mouseMove(1, 1);
                break;
            case 'X':
                c.setEnabled(false);
                break;
            case 'Y':
                c.setEnabled(true);
                break;
            default:
                FAIL() << ch;
        }
    }
}

struct ButtonCase {
    const char* name;
    TKivButtonLayout layout;
    bool downFirst;
    const char* script;
    DrawState state;
    bool down;
    Events events;
};

constexpr auto kImage = TKivButtonLayout::blImage;
constexpr auto kDownImage = TKivButtonLayout::blDownImage;

class PvButtonStates : public ::testing::TestWithParam<ButtonCase> {};

// One row on a fresh button of type T.
template <class T>
void RunButtonCase(const ButtonCase& c) {
    Container root;
    auto& b = root.add<T>({});
    b.setButtonLayout(c.layout);
    b.setDown(c.downFirst);
    Events events;
    Record(b, events);
    Play(b, c.script);
    EXPECT_EQ(b.state(), c.state);
    EXPECT_EQ(b.down(), c.down);
    EXPECT_EQ(events, c.events);
}

TEST_P(PvButtonStates, Table) {
    RunButtonCase<TPvButton>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PvButtonStates,
    ::testing::Values(
        ButtonCase{"Enter", kImage, false, "E", DrawState::Hover, false, {"enter"}},
        ButtonCase{"EnterLeave", kImage, false, "EL", DrawState::Normal, false, {"enter", "exit"}},
        ButtonCase{"Click",
                   kImage,
                   false,
                   "EDCU",
                   DrawState::Hover,
                   false,
                   {"enter", "down", "click", "up"}},
        ButtonCase{"PressedShowsUntilRelease",
                   kImage,
                   false,
                   "ED",
                   DrawState::Pressed,
                   false,
                   {"enter", "down"}},
        ButtonCase{"ReleaseOutside",
                   kImage,
                   false,
                   "EDLU",
                   DrawState::Normal,
                   false,
                   {"enter", "down", "exit", "up"}},
        ButtonCase{"RightButton", kImage, false, "ERu", DrawState::Hover, false, {"enter", "rup"}},
        ButtonCase{
            "MoveOnlyFires", kImage, false, "EM", DrawState::Hover, false, {"enter", "move"}},
        ButtonCase{"DisabledIgnoresHover", kImage, false, "XEL", DrawState::Disabled, false, {}},
        ButtonCase{"Reenabled", kImage, false, "XY", DrawState::Normal, false, {}},
        ButtonCase{"DownImageClickStaysPressed",
                   kDownImage,
                   false,
                   "EDC",
                   DrawState::Pressed,
                   false,
                   {"enter", "down", "click"}},
        ButtonCase{"DownImageClickWithoutPress",
                   kDownImage,
                   false,
                   "EC",
                   DrawState::Hover,
                   false,
                   {"enter"}},
        ButtonCase{"LatchedIgnoresHoverAndPress",
                   kDownImage,
                   true,
                   "EDCUL",
                   DrawState::Pressed,
                   true,
                   {"click", "up"}},
        ButtonCase{"LatchedImageLayoutIsNotLatched",
                   kImage,
                   true,
                   "EDCU",
                   DrawState::Hover,
                   true,
                   {"enter", "down", "click", "up"}}),
    [](const auto& row) { return row.param.name; });

TEST(PvButtonGroups, DownAndPressReleaseTheSameGroupOfTheSameParentOnly) {
    Container root;
    auto& panel = root.add<Container>({0, 0, 200, 100});
    auto& a = root.add<TPvButton>({});
    auto& b = root.add<TPvButton>({});
    auto& otherGroup = root.add<TPvButton>({});
    auto& otherParent = panel.add<TPvButton>({});
    for (auto* btn : {&a, &b, &otherParent}) {
        btn->setGroupId(3);
    }
    otherGroup.setGroupId(4);
    otherGroup.setDown(true);
    otherParent.setDown(true);
    a.setDown(true);
    b.setDown(true);
    EXPECT_FALSE(a.down());
    EXPECT_EQ(a.state(), DrawState::Normal);
    EXPECT_TRUE(b.down());
    EXPECT_TRUE(otherGroup.down());
    EXPECT_TRUE(otherParent.down());
    a.mouseDown(MouseButton::Left, 0, 0);
    EXPECT_FALSE(b.down());
    EXPECT_TRUE(otherParent.down());
    EXPECT_TRUE(otherGroup.down());
}

TEST(PvButtonGroups, GroupZeroReleasesOnPressButNotOnDown) {
    Container root;
    auto& a = root.add<TPvButton>({});
    auto& b = root.add<TPvButton>({});
    auto& c = root.add<TPvButton>({});
    a.setDown(true);
    b.setDown(true);  // group 0: the setter leaves the others alone
    EXPECT_TRUE(a.down());
    c.mouseDown(MouseButton::Left, 0, 0);
    EXPECT_FALSE(a.down());
    EXPECT_FALSE(b.down());
}

TEST(PvButtonGroups, DownSetterNeedsEnabledAndAChange) {
    Container root;
    auto& a = root.add<TPvButton>({});
    a.setEnabled(false);
    a.setDown(true);
    EXPECT_FALSE(a.down());
    EXPECT_EQ(a.state(), DrawState::Disabled);
}

struct CheckCase {
    const char* name;
    const char* script;
    DrawState state;
    bool checked;
    Events events;
};

class PvCheckBoxStates : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PvCheckBoxStates, Table) {
    const auto& c = GetParam();
    Container root;
    auto& box = root.add<TPvCheckBox>({});
    Events events;
    Record(box, events);
    // OnClick sees the old value.
    box.onClick = [&](Control&) { events.push_back(box.checked() ? "click:on" : "click:off"); };
    Play(box, c.script);
    EXPECT_EQ(box.state(), c.state);
    EXPECT_EQ(box.checked(), c.checked);
    EXPECT_EQ(events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PvCheckBoxStates,
    ::testing::Values(
        CheckCase{"Hover", "EL", DrawState::Normal, false, {"enter", "exit"}},
        CheckCase{"Click", "EDCU", DrawState::Hover, true, {"enter", "down", "click:off", "up"}},
        CheckCase{"TwoClicks",
                  "DCUDCU",
                  DrawState::Hover,
                  false,
                  {"down", "click:off", "up", "down", "click:on", "up"}},
        // The second press of a double click comes as double click, then down; no click.
        CheckCase{"DoubleClick",
                  "DCUKDU",
                  DrawState::Hover,
                  false,
                  {"down", "click:off", "up", "dbl", "down", "up"}},
        CheckCase{"RightButton", "Ru", DrawState::Normal, false, {"rup"}},
        CheckCase{"Disabled", "XEL", DrawState::Disabled, false, {}},
        CheckCase{"Reenabled", "XY", DrawState::Normal, false, {}}),
    [](const auto& row) { return row.param.name; });

TEST(PvCheckBoxStates, CheckedSetterOnlyWhileEnabled) {
    Container root;
    auto& box = root.add<TPvCheckBox>({});
    box.setChecked(true);
    EXPECT_TRUE(box.checked());
    box.setEnabled(false);
    box.setChecked(false);
    EXPECT_TRUE(box.checked());
}

class KivButtonStates : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(KivButtonStates, Table) {
    RunButtonCase<TKivButton>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivButtonStates,
    ::testing::Values(ButtonCase{"PressLatchesDown",
                                 kDownImage,
                                 false,
                                 "ED",
                                 DrawState::Pressed,
                                 true,
                                 {"enter", "down"}},
                      ButtonCase{"LatchedStaysThroughEverything",
                                 kDownImage,
                                 false,
                                 "EDCUMLE",
                                 DrawState::Pressed,
                                 true,
                                 {"enter", "down", "click", "up", "move", "exit", "enter"}},
                      ButtonCase{"MoveAfterPressShowsHover",
                                 kImage,
                                 false,
                                 "EDM",
                                 DrawState::Hover,
                                 true,
                                 {"enter", "down", "move"}},
                      ButtonCase{"Click",
                                 kImage,
                                 false,
                                 "EDCU",
                                 DrawState::Hover,
                                 true,
                                 {"enter", "down", "click", "up"}},
                      // The plain control's enter handling fires the event even while disabled.
                      ButtonCase{"DisabledStillFiresEnter",
                                 kImage,
                                 false,
                                 "XEL",
                                 DrawState::Disabled,
                                 false,
                                 {"enter", "exit"}}),
    [](const auto& row) { return row.param.name; });

TEST(KivButtonStates, EnterEventRunsBeforeTheHoverState) {
    Container root;
    auto& b = root.add<TKivButton>({});
    DrawState seen = DrawState::Disabled;
    b.onMouseEnter = [&](Control&) { seen = b.state(); };
    b.mouseEnter();
    EXPECT_EQ(seen, DrawState::Normal);
    EXPECT_EQ(b.state(), DrawState::Hover);
}

TEST(KivButtonStates, PressReleasesTheSameGroupLikeTPvButton) {
    Container root;
    auto& a = root.add<TKivButton>({});
    auto& b = root.add<TKivButton>({});
    auto& other = root.add<TKivButton>({});
    other.setGroupId(2);
    a.setDown(true);
    other.setDown(true);
    b.mouseDown(MouseButton::Left, 0, 0);
    EXPECT_FALSE(a.down());
    EXPECT_TRUE(b.down());
    EXPECT_TRUE(other.down());
}

TEST(KivWinButtonStates, PressReleasesEverySiblingAndLatches) {
    Container root;
    auto& panel = root.add<Container>({0, 0, 100, 100});
    auto& a = root.add<TKivWinButton>({});
    auto& b = root.add<TKivWinButton>({});
    auto& c = root.add<TKivWinButton>({});
    auto& elsewhere = panel.add<TKivWinButton>({});
    a.setDown(true);
    b.setDown(true);  // the setter leaves siblings alone
    elsewhere.setDown(true);
    EXPECT_TRUE(a.down());
    c.mouseDown(MouseButton::Left, 0, 0);
    EXPECT_FALSE(a.down());
    EXPECT_FALSE(b.down());
    EXPECT_TRUE(c.down());
    EXPECT_EQ(c.state(), DrawState::Pressed);
    EXPECT_TRUE(elsewhere.down());
}

TEST(KivWinButtonStates, EveryMoveFiresEnter) {
    Container root;
    auto& b = root.add<TKivWinButton>({});
    Events events;
    Record(b, events);
    Play(b, "MMDM");
    EXPECT_EQ(events, (Events{"enter", "move", "enter", "move", "down", "enter", "move"}));
    EXPECT_EQ(b.state(), DrawState::Hover);
}

TEST(KivWinButtonStates, ClickAndUpSkippedWhileDisabled) {
    Container root;
    auto& b = root.add<TKivWinButton>({});
    Events events;
    Record(b, events);
    Play(b, "XDCU");
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(b.down());
    EXPECT_EQ(b.state(), DrawState::Disabled);
}

}  // namespace
}  // namespace tvl::controls
