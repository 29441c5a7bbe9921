// The prompt on the headless display: label and notes from the completion file, keys, buttons,
// dragging; and the program's run starting 1000 ms after the loop on the virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "controls/forms/headless_display.h"
#include "platform/clock.h"
#include "tests/controls/fake_text_painter.h"
#include "tests/support/temp_dir.h"
#include "updater/prompt/update_hint_frm.h"
#include "updater/prompt/updater_app.h"

namespace tvl::updater {
namespace {

namespace fs = std::filesystem;
using namespace tvl::controls;
using namespace tvl::controls::forms;
using test::WriteText;

// Drives the update prompt without a screen and checks what it shows, how it is answered and when
// it appears. Complete writes the completion file the form reads its version and notes from, so a
// test that skips it sees the defaults. Input goes straight into the form as key and pointer
// events, and the answer is read through accepted(). The last test runs the whole program through
// RunUpdaterApp, with the prompt and the program start replaced by hooks and the time moved by a
// second thread.
TEST(NoteLines, Table) {
    EXPECT_EQ(NoteLines("a@b"), (std::vector<std::string>{"a", "b"}));
    // Empty pieces are left out: this splits into a, nothing, b, nothing, and two lines remain.
    EXPECT_EQ(NoteLines("a@@b@"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(NoteLines(""), std::vector<std::string>{});
    EXPECT_EQ(NoteLines("@@"), std::vector<std::string>{});
}

class UpdateHintTest : public ::testing::Test {
public:
    // Must run before the form is created or the program is started, as both look for the file
    // under `dir`.
    void Complete(const std::string& text) {
        fs::create_directories(dir.path() / "updateTemp/default");
        WriteText(dir.path() / "updateTemp/default/DefaultUpdateComplete.ini", text);
    }
    static Rect Center(const Control& c) { return c.rootRect(); }
    static void Click(Form& f, const Control& c) {
        // Read once, before the events, so that press and release hit the same point even if the
        // click closes the form.
        const Rect r = c.rootRect();
        f.pointerMotion(r.x + r.width / 2, r.y + r.height / 2);
        f.buttonPress(MouseButton::Left, r.x + r.width / 2, r.y + r.height / 2, false);
        f.buttonRelease(MouseButton::Left, r.x + r.width / 2, r.y + r.height / 2);
    }

    test::TempDir dir;
    // Order matters here: the loop is built on the clock and the display on the loop.
    platform::VirtualClock clock;
    platform::MessageLoop loop{clock};
    HeadlessDisplay display{loop};
};

TEST_F(UpdateHintTest, FormCreateFillsTheVersionAndTheNotes) {
    Complete("[Default]\r\nDefaultver=2.0.0.0\r\nUpIntroduce=修复连接@@新增功能@\r\n");
    FormSet forms(display);
    auto& f = forms.create<TUpdateHint_Frm>(dir.path());
    EXPECT_EQ(f.width(), 493);
    EXPECT_EQ(f.height(), 387);
    EXPECT_EQ(f.title(), "自动升级");
    EXPECT_TRUE(f.alwaysOnTop());
    EXPECT_EQ(f.Label1->caption(), "升级提醒");
    EXPECT_EQ(f.Label2->caption(), "版本号：2.0.0.0");
    // The doubled and the trailing @ add no blank lines to the memo.
    EXPECT_EQ(f.RzMemo1->lines(), (std::vector<std::string>{"修复连接", "新增功能"}));
    EXPECT_EQ(f.KivButton3->hint(), "关闭");
    EXPECT_EQ(f.router().focused(), f.KivButton1);
    EXPECT_FALSE(f.accepted());
    const Rect b1 = f.KivButton1->rootRect();
    EXPECT_EQ(b1.x, 96);
    EXPECT_EQ(b1.y, 329);
    EXPECT_EQ(f.KivButton3->rootRect().x, 458);
    // A painted form is not blank: the title band differs from the body. (Block text: the
    // machine's fonts play no part.)
    controls::testing::FakeTextPainter painter;
    f.setTextPainter(&painter);
    cairo_surface_t* shot = HeadlessDisplay::Snapshot(f);
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(shot);
    const unsigned char* px = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    // A row starts at y * stride and a pixel takes 4 bytes, so this compares x 200 in row 5 with x
    // 200 in row 200.
    EXPECT_NE(std::memcmp(px + 5 * stride + 200 * 4, px + 200 * stride + 200 * 4, 4), 0);
    cairo_surface_destroy(shot);
}

TEST_F(UpdateHintTest, OnlyTheMustSetShowsVersionOneWithoutNotes) {
    FormSet forms(display);
    // No completion file was written, so the version falls back to 1.0 and the memo stays empty.
    auto& f = forms.create<TUpdateHint_Frm>(dir.path());
    EXPECT_EQ(f.Label2->caption(), "版本号：1.0");
    EXPECT_TRUE(f.RzMemo1->lines().empty());
}

TEST_F(UpdateHintTest, KeysAndButtons) {
    struct Case {
        const char* name;
        std::function<void(TUpdateHint_Frm&)> act;
        bool accepted;
    };
    const Case cases[] = {
        {"Enter accepts", [](TUpdateHint_Frm& f) { f.keyPress(Key::Return); }, true},
        {"Escape declines", [](TUpdateHint_Frm& f) { f.keyPress(Key::Escape); }, false},
        {"accept button", [](TUpdateHint_Frm& f) { Click(f, *f.KivButton1); }, true},
        {"later button", [](TUpdateHint_Frm& f) { Click(f, *f.KivButton2); }, false},
        {"close button", [](TUpdateHint_Frm& f) { Click(f, *f.KivButton3); }, false},
        {"window manager's close", [](TUpdateHint_Frm& f) { f.close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case closes its form, so each one gets a new set and a new form.
        FormSet forms(display);
        auto& f = forms.create<TUpdateHint_Frm>(dir.path());
        // Starts as the opposite of the expected answer, so a close that never calls onClose fails
        // the test.
        bool accepted = !c.accepted;
        f.onClose = [&](Form& x) { accepted = static_cast<TUpdateHint_Frm&>(x).accepted(); };
        f.show();
        c.act(f);
        EXPECT_TRUE(f.closed());
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST_F(UpdateHintTest, PressOnTheBandOrTheLabelsDragsTheWindow) {
    FormSet forms(display);
    auto& f = forms.create<TUpdateHint_Frm>(dir.path());
    f.show();
    int drags = 0;
    for (const Control* c :
         {static_cast<const Control*>(f.Label1), static_cast<const Control*>(f.Label2),
          static_cast<const Control*>(f.W)}) {
        // Labels are pressed one pixel inside their top left corner. For W a fixed point is used
        // instead, which puts the press at 251, 21.
        const Rect r = c == f.W ? Rect{250, 20, 1, 1} : c->rootRect();
        f.pointerMotion(r.x + 1, r.y + 1);
        f.buttonPress(MouseButton::Left, r.x + 1, r.y + 1, false);
        ++drags;
        // The display's count is cumulative, so each left press must add exactly one drag.
        EXPECT_EQ(HeadlessDisplay::State(f).moveDrags, drags);
        f.buttonRelease(MouseButton::Left, r.x + 1, r.y + 1);
    }
    f.pointerMotion(250, 20);
    // At nearly the same spot the right button must leave the count unchanged.
    f.buttonPress(MouseButton::Right, 250, 20, false);
    EXPECT_EQ(HeadlessDisplay::State(f).moveDrags, drags);
}

TEST_F(UpdateHintTest, TheProgramRunsOneSecondAfterStartOnTheLoopsClock) {
    Complete("[Default]\r\nDefaultver=2.0\r\n");
    fs::create_directories(dir.path() / "install");
    WriteText(dir.path() / "install/TVLrpc", "#!/bin/sh\n");
    UpdateConfig config;
    config.places = {dir.path() / "install", dir.path()};
    config.first = true;
    UpdateSeams seams;
    // The same clock that drives the loop, so one advance moves both.
    seams.clock = &clock;
    // Atomic because the driver thread reads it while the prompt hook may set it on the main
    // thread.
    std::atomic<bool> prompted{false};
    seams.prompt = [&] {
        prompted = true;
        return true;
    };
    std::vector<std::string> started;
    seams.start = [&](const std::string& program, const std::vector<std::string>&,
                      const platform::StartOptions&) {
        started.push_back(program);
        return platform::StartResult{1, 0};
    };
    // RunUpdaterApp occupies this thread until the run is over, so the clock is moved from another
    // one.
    std::thread driver([&] {
        ASSERT_TRUE(clock.waitForBlocked(1));
        clock.advance(std::chrono::milliseconds(999));
        // Waiting again makes sure the loop has dealt with the 999 ms step before the flag is
        // checked; the last millisecond then completes the 1000.
        ASSERT_TRUE(clock.waitForBlocked(1));
        EXPECT_FALSE(prompted);
        clock.advance(std::chrono::milliseconds(1));
    });
    RunReport report = RunUpdaterApp(display, true, config, seams);
    driver.join();
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(report.replacementStarted);
    // The program is started from the second place, dir, although the test put TVLrpc into the
    // install folder.
    EXPECT_EQ(started, (std::vector<std::string>{(dir.path() / "TVLrpc").string()}));
}

}  // namespace
}  // namespace tvl::updater
