// TForm1 headless: the enable table, one run per window, cancel and close, the drag, the
// warning before confirmation and the failure list after the run.
#include <gtest/gtest.h>

#include <atomic>

#include "controls/forms/headless_display.h"
#include "platform/clock.h"
#include "uninstaller/window/form1.h"

namespace tvl::uninstaller {
namespace {

using namespace std::chrono_literals;
using controls::MouseButton;
using controls::forms::FormSet;
using controls::forms::HeadlessDisplay;

// Clock, loop, display and form set are declared in the order in which each needs the one before
// it; reordering them would hand out references to members not yet built.
struct Form1Test : ::testing::Test {
    platform::VirtualClock clock;
    platform::MessageLoop loop{clock};
    HeadlessDisplay display{loop};
    FormSet forms{display};
    // Atomic, so that the count is well defined on whichever thread the form calls the run
    // function.
    std::atomic<int> runs{0};
    // What the fake run returns. It is copied when the run ends, so a test fills it in before it
    // clicks. Left as it is, the form ends with exit code 0; one failure in it makes that 1.
    UninstallReport answer;

    // A plan whose guard has passed, with which the window opens without a notice.
    static UninstallPlan Installed() {
        UninstallPlan plan;
        plan.guard.passed = true;
        plan.guard.folder = "/opt/tavrinnet";
        return plan;
    }

    // Returns once the window is shown and its first timer has been handled, so tests begin in the
    // settled state. The run function given to the form touches no files: it counts the call,
    // reports its progress and hands back `answer`.
    TForm1& Create(UninstallPlan plan = Installed()) {
        TForm1& form = forms.create<TForm1>(
            std::move(plan), [this](const UninstallPlan&, const std::function<void(int, int)>& p) {
                ++runs;
                // Counts from 1 up to and including kStepCount, so the last report equals the
                // total and the progress bar can arrive at 100 percent.
                for (int step = 1; step <= kStepCount; ++step) {
                    p(step, kStepCount);
                }
                return answer;
            });
        form.show();
        clock.advance(10ms);  // Timer1 (1 ms asks for the shortest period, 10 ms)
        display.processMessages();
        return form;
    }

    static void Click(TForm1& form, controls::Control& c) {
        const controls::Rect r = c.rootRect();
        // The events go to the form and not to the control, so the form's own choice of target is
        // tested as well. The point is 5 pixels in from the left at half height: a rectangle {24,
        // 351, 249, 15} is hit at (29, 358).
        form.buttonPress(MouseButton::Left, r.x + 5, r.y + r.height / 2, false);
        form.buttonRelease(MouseButton::Left, r.x + 5, r.y + r.height / 2);
    }
};

TEST_F(Form1Test, WindowAsDescribed) {
    TForm1& form = Create();
    EXPECT_EQ(form.width(), kForm1Width);
    EXPECT_EQ(form.height(), kForm1Height);
    EXPECT_EQ(HeadlessDisplay::State(form).title, "卸载程序");
    EXPECT_EQ(form.RzCheckBox4->caption(), "确定卸载\"TavrinWiFi助手\"");
    EXPECT_FALSE(form.RzCheckBox4->checked());
    EXPECT_EQ(form.RzCheckBox4->bounds(), (controls::Rect{24, 351, 249, 15}));
    EXPECT_EQ(form.KivWinButton2->bounds(), (controls::Rect{400, 482, 148, 41}));
    EXPECT_EQ(form.KivWinButton1->bounds(), (controls::Rect{566, 482, 148, 41}));
    EXPECT_EQ(form.PvButton5->bounds(), (controls::Rect{712, 2, 32, 29}));
    for (const auto* button : {form.KivWinButton1, form.KivWinButton2}) {
        EXPECT_EQ(button->buttonStyle(), controls::TKivButtonStyle::bsNoFrame);
    }
    // Both start hidden: the bar appears with a run, the notice with a warning or a failure.
    EXPECT_FALSE(form.RzProgressBar2->visible());
    EXPECT_FALSE(form.Notice->visible());
}

TEST_F(Form1Test, UninstallEnabledExactlyWhileChecked) {
    TForm1& form = Create();
    EXPECT_FALSE(form.KivWinButton2->enabled());  // the timer's end state
    // Two full rounds, so that a handler that only ever enables the button, or works just once,
    // fails.
    const bool expected[] = {true, false, true, false};
    for (bool want : expected) {
        Click(form, *form.RzCheckBox4);
        EXPECT_EQ(form.RzCheckBox4->checked(), want);
        EXPECT_EQ(form.KivWinButton2->enabled(), want);
    }
}

TEST_F(Form1Test, OneRunPerWindowThenItCloses) {
    TForm1& form = Create();
    Click(form, *form.RzCheckBox4);
    Click(form, *form.KivWinButton2);
    // Checked before the loop is turned again, while the form still counts the run as going on.
    EXPECT_TRUE(form.busy());
    EXPECT_FALSE(form.KivWinButton2->enabled());
    EXPECT_TRUE(form.RzProgressBar2->visible());
    // Calls the control itself instead of going through the mouse; the run count below shows that
    // it starts nothing.
    form.KivWinButton2->click();  // a second click while busy
    Click(form, *form.KivWinButton1);
    EXPECT_FALSE(form.closed());  // cancel waits for the run
    EXPECT_TRUE(display.runUntil([&] { return form.finished(); }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form.RzProgressBar2->percent(), 100);
    EXPECT_TRUE(form.closed());
    EXPECT_EQ(form.exitCode(), 0);
}

TEST_F(Form1Test, WhatCouldNotBeRemovedIsListedAndTheWindowStays) {
    // A single failure is enough to change the ending: the notice names the path, the window stays
    // open and the exit code becomes 1.
    answer.failures.Failed("/opt/tavrinnet/busy", "Device or resource busy");
    TForm1& form = Create();
    Click(form, *form.RzCheckBox4);
    Click(form, *form.KivWinButton2);
    EXPECT_TRUE(display.runUntil([&] { return form.finished(); }));
    EXPECT_FALSE(form.closed());
    EXPECT_TRUE(form.Notice->visible());
    EXPECT_NE(form.Notice->caption().find("/opt/tavrinnet/busy"), std::string::npos);
    EXPECT_EQ(form.exitCode(), 1);
    form.KivWinButton2->click();  // no second run
    EXPECT_EQ(runs, 1);
    // The button that has to wait during a run closes the window at once when the run is over.
    Click(form, *form.KivWinButton1);
    EXPECT_TRUE(form.closed());
}

// One way for the user to leave. The name is printed with a failed check, as all cases run inside
// one test.
struct CloseCase {
    const char* name;
    std::function<void(TForm1&)> act;
};

TEST_F(Form1Test, CancelCloseAndEscapeEndWithoutChanges) {
    const CloseCase cases[] = {
        {"cancel", [](TForm1& f) { Click(f, *f.KivWinButton1); }},
        {"close", [](TForm1& f) { Click(f, *f.PvButton5); }},
        {"escape", [](TForm1& f) { f.keyPress(controls::forms::Key::Escape); }},
        {"checked then cancel",
         [](TForm1& f) {
             Click(f, *f.RzCheckBox4);
             Click(f, *f.KivWinButton1);
         }},
    };
    // Each case gets a new window from the same fixture, so `runs` adds up over the whole table
    // and one check after the loop covers it.
    for (const CloseCase& c : cases) {
        TForm1& form = Create();
        c.act(form);
        EXPECT_TRUE(form.closed()) << c.name;
        EXPECT_EQ(form.exitCode(), 0) << c.name;
        display.processMessages();
    }
    EXPECT_EQ(runs, 0);
}

TEST_F(Form1Test, PressOnTheBackgroundDragsTheWindow) {
    TForm1& form = Create();
    // The point lies below the check box, which ends at y = 351 + 15 = 366, and above the buttons,
    // which begin at y = 482, so the press meets the bare background.
    form.buttonPress(MouseButton::Left, 300, 420, false);
    EXPECT_EQ(HeadlessDisplay::State(form).moveDrags, 1);
    form.buttonRelease(MouseButton::Left, 300, 420);
    // Only the left button drags: the count must still be 1 after a press with the right one.
    form.buttonPress(MouseButton::Right, 300, 420, false);
    form.buttonRelease(MouseButton::Right, 300, 420);
    EXPECT_EQ(HeadlessDisplay::State(form).moveDrags, 1);
}

TEST_F(Form1Test, TheGuardsWarningShowsBeforeConfirmation) {
    UninstallPlan stray;
    stray.guard.reason = "recorded folder /opt/tavrinnet is not the own folder /home/u/Downloads";
    TForm1& form = Create(stray);
    EXPECT_TRUE(form.Notice->visible());
    // Looks for the window's own sentence, that this is not the installation folder, and not for
    // the guard's English reason.
    EXPECT_NE(form.Notice->caption().find("不是TavrinWiFi助手的安装目录"), std::string::npos);
}

TEST_F(Form1Test, WithoutRightsTheButtonStaysDisabled) {
    UninstallPlan plan = Installed();
    // A text here bars the run even though the guard has passed: the notice shows it, and ticking
    // the check box no longer enables the button.
    plan.rightsProblem = "需要管理员权限: run it with sudo (no write access to /opt)";
    TForm1& form = Create(plan);
    EXPECT_NE(form.Notice->caption().find("run it with sudo"), std::string::npos);
    Click(form, *form.RzCheckBox4);
    EXPECT_FALSE(form.KivWinButton2->enabled());
}

}  // namespace
}  // namespace tvl::uninstaller
