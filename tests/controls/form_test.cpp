#include <gtest/gtest.h>

#include "controls/forms/form.h"
#include "controls/forms/form_controls.h"
#include "controls/forms/headless_display.h"
#include "controls/forms/timer.h"
#include "controls/forms/vcl_convert.h"
#include "controls/pv_button.h"
#include "platform/clock.h"

namespace tvl::controls::forms {
namespace {

using namespace std::chrono_literals;

struct FormTest : ::testing::Test {
    platform::VirtualClock clock;
    platform::MessageLoop loop{clock};
    HeadlessDisplay display{loop};
};

TEST_F(FormTest, ClosingInsideAPumpingHandlerDestroysAfterTheHandlerReturns) {
    FormSet forms(display);
    Form& form = forms.create();
    form.setClientSize(200, 100);
    auto& button = form.add<TPvButton>({10, 10, 75, 25});
    button.setCaption("Cancel");
    bool after = false;
    button.onClick = [&](Control& sender) {
        form.close();
        // The installer keeps pumping during extraction after the user closed the window.
        for (int i = 0; i < 3; ++i) {
            display.processMessages();
        }
        EXPECT_EQ(forms.size(), 1u);
        EXPECT_FALSE(HeadlessDisplay::State(form).visible);
        after = sender.caption() == "Cancel";  // still alive under ASan
    };
    form.show();
    form.buttonPress(MouseButton::Left, 20, 20, false);
    form.buttonRelease(MouseButton::Left, 20, 20);
    EXPECT_TRUE(after);
    EXPECT_EQ(forms.size(), 1u);  // the destruction waits for the loop
    display.processMessages();
    EXPECT_EQ(forms.size(), 0u);
}

TEST_F(FormTest, CloseOutsideHandlersIsDeferredToTheLoopToo) {
    FormSet forms(display);
    Form& form = forms.create();
    int closes = 0;
    form.onClose = [&](Form&) { ++closes; };
    form.close();
    form.close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(form.closed());
    EXPECT_TRUE(forms.run());
    EXPECT_EQ(forms.size(), 0u);
}

TEST_F(FormTest, TimerTicksOnTheLoopsClock) {
    Timer timer(loop);  // 1000 ms, enabled
    int ticks = 0;
    timer.onTimer = [&](Timer&) { ++ticks; };
    display.processMessages();
    EXPECT_EQ(ticks, 0);
    clock.advance(999ms);
    display.processMessages();
    EXPECT_EQ(ticks, 0);
    clock.advance(1ms);
    display.processMessages();
    EXPECT_EQ(ticks, 1);
    clock.advance(3500ms);  // missed periods give one tick
    display.processMessages();
    EXPECT_EQ(ticks, 2);
    timer.setEnabled(false);
    clock.advance(5s);
    display.processMessages();
    EXPECT_EQ(ticks, 2);
}

TEST_F(FormTest, WindowMoveNeedsTheLeftButtonAndIsRefusedWhileMaximised) {
    Form form(display);
    form.setClientSize(100, 100);
    auto& image = form.add<TImage>({0, 0, 100, 100});
    image.onMouseMove = [&](Control&, int, int) { form.beginMoveDrag(); };
    auto& state = HeadlessDisplay::State(form);
    form.pointerMotion(5, 5);
    EXPECT_EQ(state.moveDrags, 0);
    form.buttonPress(MouseButton::Left, 5, 5, false);
    form.pointerMotion(6, 6);
    EXPECT_EQ(state.moveDrags, 1);
    EXPECT_EQ(form.router().captured(), nullptr);
    form.buttonRelease(MouseButton::Left, 6, 6);
    state.maximized = true;
    form.buttonPress(MouseButton::Left, 5, 5, false);
    form.pointerMotion(7, 7);
    EXPECT_EQ(state.moveDrags, 1);
}

TEST_F(FormTest, PageControlShowsOnePageAndHidesTheOthersFromInput) {
    Form form(display);
    form.setClientSize(100, 100);
    auto& pages = form.add<TPageControl>({0, 0, 100, 100});
    auto& p0 = pages.addPage();
    auto& p1 = pages.addPage();
    auto& b0 = p0.add<TPvButton>({10, 10, 20, 20});
    auto& b1 = p1.add<TPvButton>({10, 10, 20, 20});
    EXPECT_EQ(EventRouter::HitTest(form, 15, 15, true), &b0);
    pages.setActivePageIndex(1);
    EXPECT_FALSE(p0.visible());
    EXPECT_EQ(EventRouter::HitTest(form, 15, 15, true), &b1);
}

TEST_F(FormTest, TitleIsTheApplicationsAndTooltipsComeFromHints) {
    display.setApplicationTitle("Quillo");
    Form form(display);
    form.setTitle("Quillo  安装向导");
    auto& state = HeadlessDisplay::State(form);
    EXPECT_EQ(state.title, "Quillo");
    auto& button = form.add<TPvButton>({0, 0, 10, 10});
    button.setHint("关闭");
    button.setShowHint(true);
    form.pointerMotion(5, 5);
    EXPECT_EQ(state.tooltip, "关闭");
    form.pointerMotion(50, 50);
    EXPECT_EQ(state.tooltip, "");
}

TEST_F(FormTest, DialogsAnswerFromTheScript) {
    display.messageBoxAnswers.push_back(DialogResult::Ok);
    display.folderAnswers.push_back(std::string("/opt/x"));
    Dialogs& dialogs = display.dialogs();
    EXPECT_EQ(dialogs.messageBox(nullptr, "安装路径错误，请选择！", "提示信息",
                                 MessageBoxIcon::Exclamation, MessageBoxButtons::Ok),
              DialogResult::Ok);
    EXPECT_EQ(dialogs.selectFolder(nullptr, ""), std::optional<std::string>("/opt/x"));
    EXPECT_EQ(dialogs.selectFolder(nullptr, ""), std::nullopt);
    ASSERT_EQ(display.shownDialogs.size(), 3u);
    EXPECT_EQ(display.shownDialogs[0].caption, "提示信息");
    EXPECT_EQ(display.shownDialogs[0].icon, MessageBoxIcon::Exclamation);
}

struct ColourCase {
    std::uint32_t vcl;
    std::uint32_t rgb;
};

TEST(VclConvert, ColoursHaveBlueInTheHighByte) {
    for (const auto c : {ColourCase{5592405, 0x555555}, ColourCase{1421390, 0x4EB015},
                         ColourCase{0x0000FF, 0xFF0000}, ColourCase{0xFF0000, 0x0000FF},
                         ColourCase{13684944, 0xD0D0D0}, ColourCase{kClBtnFace, 0xF0F0F0},
                         ColourCase{kClWindow, 0xFFFFFF}}) {
        EXPECT_EQ(VclColor(c.vcl).rgb(), c.rgb) << c.vcl;
    }
}

TEST(VclConvert, FontsHeightsAndNames) {
    EXPECT_EQ(VclFontPixels(-13), 13);
    EXPECT_EQ(VclFontPixels(-20), 20);
    EXPECT_EQ(VclFontPixels(16), 14);
    EXPECT_EQ(VclFontFamily("微软雅黑"), "sans-serif");
    EXPECT_EQ(VclFontFamily("宋体"), "serif");
    EXPECT_EQ(VclFontFamily("Tahoma"), "Tahoma,sans-serif");
    const Font f = VclFont("微软雅黑", -20, 6944168, true);
    EXPECT_EQ(f.family, "sans-serif");
    EXPECT_EQ(f.pixelSize, 20);
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.color.rgb(), 0xA8F569u);
}

}  // namespace
}  // namespace tvl::controls::forms
