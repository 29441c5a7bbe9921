// Event delivery as the VCL does it, through a headless form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/forms/form.h"
#include "controls/forms/headless_display.h"
#include "controls/pv_button.h"
#include "platform/clock.h"

namespace tvl::controls::forms {
namespace {

using Events = std::vector<std::string>;

// Records every event of a plain control as "name:event".
void Record(Control& c, const std::string& name, Events& events) {
    // The name is copied into each handler because the parameter is gone once Record returns. The
    // event list is held by reference, so it must still exist whenever a handler runs.
    c.onMouseEnter = [&events, name](Control&) { events.push_back(name + ":enter"); };
    c.onMouseExit = [&events, name](Control&) { events.push_back(name + ":exit"); };
    c.onMouseDown = [&events, name](Control&, MouseButton b, int x, int y) {
        events.push_back(name + (b == MouseButton::Left ? ":down@" : ":rdown@") +
                         std::to_string(x) + "," + std::to_string(y));
    };
    // The release does not record its button, so left and right releases read the same. Positions
    // are in the control's own coordinates.
    c.onMouseUp = [&events, name](Control&, MouseButton, int x, int y) {
        events.push_back(name + ":up@" + std::to_string(x) + "," + std::to_string(y));
    };
    c.onMouseMove = [&events, name](Control&, int x, int y) {
        events.push_back(name + ":move@" + std::to_string(x) + "," + std::to_string(y));
    };
    c.onClick = [&events, name](Control&) { events.push_back(name + ":click"); };
    c.onDblClick = [&events, name](Control&) { events.push_back(name + ":dbl"); };
}

// Members are built in this order, and each one needs an earlier one: the loop takes the clock,
// the display the loop, and the form the display.
struct RouterTest : ::testing::Test {
    platform::VirtualClock clock;
    platform::MessageLoop loop{clock};
    HeadlessDisplay display{loop};
    Form form{display};
    Events events;
    Control* lower = nullptr;
    Control* upper = nullptr;

    RouterTest() {
        form.setClientSize(200, 100);
        // Two overlapping controls: upper covers x 40..79 of lower's 10..69.
        lower = &form.add<Control>({10, 10, 60, 20});
        // Added second, so it lies on top where the two overlap, at x 40..69.
        upper = &form.add<Control>({40, 10, 40, 20});
        Record(*lower, "lower", events);
        Record(*upper, "upper", events);
    }
};

// Form position (50, 15) less upper's origin (40, 10) gives (10, 5). The click arrives before the
// mouse-up, an order that the removal test below depends on.
TEST_F(RouterTest, TopmostControlGetsHoverAndInput) {
    form.pointerMotion(50, 15);
    form.buttonPress(MouseButton::Left, 50, 15, false);
    form.buttonRelease(MouseButton::Left, 50, 15);
    EXPECT_EQ(events, (Events{"upper:enter", "upper:move@10,5", "upper:down@10,5", "upper:click",
                              "upper:up@10,5"}));
}

// Hover and input look for their targets separately: hover stops at a disabled control, while
// input goes on to the enabled one beneath. So lower gets moves at (50 - 10, 15 - 10) = (40, 5)
// without having been entered.
TEST_F(RouterTest, DisabledControlOnTopGetsHoverButPressesPassThrough) {
    upper->setEnabled(false);
    form.pointerMotion(50, 15);
    form.buttonPress(MouseButton::Left, 50, 15, false);
    form.buttonRelease(MouseButton::Left, 50, 15);
    EXPECT_EQ(events, (Events{"upper:enter", "lower:move@40,5", "lower:down@40,5", "lower:click",
                              "lower:up@40,5"}));
}

// The press comes with no motion before it, yet the enter is still delivered first. After the
// press, moves keep going to lower even outside it, at (150 - 10, 80 - 10) = (140, 70).
TEST_F(RouterTest, ReleaseOutsideGivesNoClickButMouseUp) {
    form.buttonPress(MouseButton::Left, 20, 15, false);
    form.pointerMotion(150, 80);
    form.buttonRelease(MouseButton::Left, 150, 80);
    EXPECT_EQ(events, (Events{"lower:enter", "lower:down@10,5", "lower:exit", "lower:move@140,70",
                              "lower:up@140,70"}));
}

// Hover follows the pointer during a press while moves stay with the pressed control, so upper is
// entered but gets no move.
TEST_F(RouterTest, PressedControlKeepsTheMouseUntilRelease) {
    form.buttonPress(MouseButton::Left, 20, 15, false);
    form.pointerMotion(60, 15);  // over upper now
    form.buttonRelease(MouseButton::Left, 60, 15);
    // lower still has the capture; the release is inside lower's own rectangle, so it clicks.
    EXPECT_EQ(events, (Events{"lower:enter", "lower:down@10,5", "lower:exit", "upper:enter",
                              "lower:move@50,5", "lower:click", "lower:up@50,5"}));
    // With the button released, moves go to the control under the pointer again: 61 - 40 = 21. No
    // second enter appears, because upper was already hovered.
    events.clear();
    form.pointerMotion(61, 15);
    EXPECT_EQ(events, (Events{"upper:move@21,5"}));
}

// The last argument of buttonPress marks the second press as a double click. The release that
// follows gives a mouse-up but no click, so the whole sequence holds a single click.
TEST_F(RouterTest, DoubleClickArrivesAsDoubleClickThenDownWithoutASecondClick) {
    form.buttonPress(MouseButton::Left, 20, 15, false);
    form.buttonRelease(MouseButton::Left, 20, 15);
    form.buttonPress(MouseButton::Left, 20, 15, true);
    form.buttonRelease(MouseButton::Left, 20, 15);
    EXPECT_EQ(events, (Events{"lower:enter", "lower:down@10,5", "lower:click", "lower:up@10,5",
                              "lower:dbl", "lower:down@10,5", "lower:up@10,5"}));
}

// The right button still delivers its down and up; just the click is missing, although the release
// is inside the control.
TEST_F(RouterTest, RightButtonNeverClicks) {
    form.buttonPress(MouseButton::Right, 20, 15, false);
    form.buttonRelease(MouseButton::Right, 20, 15);
    EXPECT_EQ(events, (Events{"lower:enter", "lower:rdown@10,5", "lower:up@10,5"}));
}

// A hidden control gets no hover either, unlike a disabled one. At x = 75 lower has already ended,
// so no control is left to take the events.
TEST_F(RouterTest, HiddenControlsAndEmptyPlacesGetNothing) {
    upper->setVisible(false);
    form.pointerMotion(75, 15);  // only upper was here
    form.buttonPress(MouseButton::Left, 75, 15, false);
    form.buttonRelease(MouseButton::Left, 75, 15);
    EXPECT_TRUE(events.empty());
}

// The click handler runs before the mouse-up is due, so the router must notice that its target is
// gone and give up both captured and hovered pointers. The one child left is upper.
TEST_F(RouterTest, HandlerThatRemovesItsControlEndsDeliveryCleanly) {
    lower->onClick = [&](Control& c) { form.remove(c); };
    form.buttonPress(MouseButton::Left, 20, 15, false);
    form.buttonRelease(MouseButton::Left, 20, 15);
    EXPECT_EQ(form.children().size(), 1u);
    EXPECT_EQ(form.router().captured(), nullptr);
    EXPECT_EQ(form.router().hovered(), nullptr);
}

TEST_F(RouterTest, HoverChangeDamagesOnlyTheButtonsRectangle) {
    auto& button = form.add<TPvButton>({100, 50, 75, 25});
    auto& state = HeadlessDisplay::State(form);
    // Moves the pointer to an empty place first and then clears the list, so that what is recorded
    // afterwards comes from entering the button.
    form.pointerMotion(5, 5);
    state.damage.clear();
    form.pointerMotion(120, 60);
    ASSERT_FALSE(state.damage.empty());
    for (const auto& [rect, kind] : state.damage) {
        EXPECT_EQ(rect, button.rootRect());
    }
    state.damage.clear();
    // The button is already hovered, so a move inside it changes nothing that would need
    // repainting.
    form.pointerMotion(121, 61);  // no state change, no damage
    EXPECT_TRUE(state.damage.empty());
}

// Focus goes by row and then from left to right, not in the order of adding: b3 at y = 5, then b2
// at x = 10 and b1 at x = 100, both at y = 60. The disabled button would come first but is
// skipped, and the plain controls at y = 10 are no stops either.
TEST_F(RouterTest, TabMovesFocusInPositionOrderAndSpaceClicks) {
    auto& b1 = form.add<TPvButton>({100, 60, 20, 20});
    auto& b2 = form.add<TPvButton>({10, 60, 20, 20});
    auto& b3 = form.add<TPvButton>({150, 5, 20, 20});
    auto& off = form.add<TPvButton>({5, 5, 20, 20});
    off.setEnabled(false);
    int clicks = 0;
    b2.onClick = [&](Control&) { ++clicks; };
    // The ring stays hidden until the keyboard is used; the first Tab both sets the focus and
    // shows it.
    EXPECT_FALSE(form.router().focusVisible());
    form.keyPress(Key::Tab);
    EXPECT_EQ(form.router().focused(), &b3);
    EXPECT_TRUE(form.router().focusVisible());
    form.keyPress(Key::Tab);
    EXPECT_EQ(form.router().focused(), &b2);
    form.keyPress(Key::Space);
    EXPECT_EQ(clicks, 1);
    form.keyPress(Key::Tab);
    EXPECT_EQ(form.router().focused(), &b1);
    form.keyPress(Key::BackTab);
    EXPECT_EQ(form.router().focused(), &b2);
    // A mouse press hides the ring again.
    form.buttonPress(MouseButton::Left, 105, 65, false);
    form.buttonRelease(MouseButton::Left, 105, 65);
    EXPECT_FALSE(form.router().focusVisible());
}

// Escape does nothing until a control is named. After that it delivers just the click, with no
// enter, down or up around it.
TEST_F(RouterTest, EscapeRunsTheNamedCloseControl) {
    form.keyPress(Key::Escape);
    EXPECT_TRUE(events.empty());
    form.setEscapeControl(upper);
    form.keyPress(Key::Escape);
    EXPECT_EQ(events, (Events{"upper:click"}));
}

}  // namespace
}  // namespace tvl::controls::forms
