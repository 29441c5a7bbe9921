/*
 * Opens message boxes over a test owner and checks what they show, where they stand and what
 * number they give back. ShowMessageBox blocks until its box ends, so each test first hands the
 * owner a callback that looks at the running box and closes it. The table test goes through
 * MsgBoxTest::Run, which fills a Seen from inside the box and returns the opener's result; the
 * others set their own callback. The expected rectangles are worked out from a box of 490 x 330.
 */
#include "client/ui/windows/msg_window.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "tests/ui_windows/windows_fixture.h"

namespace tvl::ui::testing {
namespace {

enum class Press { Ok, Close, Enter, Escape };

struct MsgCase {
    const char* name;
    std::string text;  // UTF-8; handed over in the ANSI code page
    std::string shown;
    // Whether the payment look is expected. By the first three rows of the table it takes both 购买
    // and 支付 in the text; either word alone gives the plain box.
    bool payment;
};

std::string LongText() {
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        text += "第" + std::to_string(i) + "行：账户余额不足，请先充值后再购买套餐。\r\n";
    }
    return text;
}

// The page is expected to show line ends as a bare LF: "a\r\nb" reads back as "a\nb".
std::string Shown(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            continue;  // every CR of these texts is in a CR LF
        }
        out += text[i];
    }
    return out;
}

const MsgCase kMsgCases[] = {
    {"both words", "您将购买月卡套餐，需要支付30元，是否继续？",
     "您将购买月卡套餐，需要支付30元，是否继续？", true},
    {"purchase only", "购买成功", "购买成功", false},
    {"payment only", "需要支付30元", "需要支付30元", false},
    {"neither", "密码错误", "密码错误", false},
    {"markup", "<b>粗体</b> & <a href=\"x\">链接</a>", "<b>粗体</b> & <a href=\"x\">链接</a>",
     false},
    {"long, multi-line", LongText(), Shown(LongText()), false},
};

struct MsgBoxTest : WindowsTest {
    // Copied out while the box runs, because the window is gone by the time the opener returns.
    struct Seen {
        std::string okClass;
        std::string shown;
        std::size_t msgChildren = 0;
        bool focusOnOk = false;
    };
    // Runs a box with `text` and presses `press` in it; the opener's result.
    int Run(const std::string& ansiText, Press press, Seen& seen) {
        Watchdog watchdog(loop);
        owner.whileRunning([&](Window& box) {
            const Element ok = box.view()->findById("okbtn");
            const Element msg = box.view()->findById("msg");
            seen.okClass = ok.attributeOr("class", "");
            seen.shown = msg.text();
            seen.msgChildren = msg.children().size();
            seen.focusOnOk = box.view()->focus() == ok;
            switch (press) {
                case Press::Ok:
                    PostClick(box, ok);
                    break;
                case Press::Close:
                    PostClick(box, box.view()->findById("closebtn"));
                    break;
                case Press::Enter:
                    // In a plain box Enter presses the focused OK and gives 1. The payment box
                    // ignores it, and the Escape behind it ends the box with 0 instead of leaving
                    // it to the watchdog.
                    PostKey(box, kKeyEnter);
                    PostKey(box, 27);  // ends a box where Enter does nothing
                    break;
                case Press::Escape:
                    PostKey(box, 27);
                    break;
            }
        });
        return ShowMessageBox(owner, &pack, ansiText);
    }
};

TEST_F(MsgBoxTest, TextsAndButtonsGiveTheirClassTextAndResult) {
    struct PressCase {
        Press press;
        int plainResult;
        int paymentResult;  // the payment confirmation has no default button
    };
    const PressCase presses[] = {
        {Press::Ok, 1, 1}, {Press::Close, 0, 0}, {Press::Enter, 1, 0}, {Press::Escape, 0, 0}};
    for (const MsgCase& c : kMsgCases) {
        // Six texts by four presses make 24 boxes one after another on the same owner, which is
        // why each round ends by checking that the owner is enabled and no modal run is left.
        for (const PressCase& p : presses) {
            SCOPED_TRACE(std::string(c.name) + ", press " + std::to_string(int(p.press)));
            Seen seen;
            const int result = Run(platform::Utf8ToAnsi(c.text), p.press, seen);
            EXPECT_EQ(result, c.payment ? p.paymentResult : p.plainResult);
            EXPECT_EQ(seen.okClass, c.payment ? "btn_ok btn_zhifu" : "btn_ok");
            EXPECT_EQ(seen.shown, c.shown);
            EXPECT_EQ(seen.msgChildren, 0u);  // markup stays text
            EXPECT_EQ(seen.focusOnOk, !c.payment);
            EXPECT_TRUE(owner.isEnabled());
            EXPECT_EQ(system.activeRuns(), 0u);
        }
    }
}

TEST_F(MsgBoxTest, TheBoxIsCentredOnItsOwnerWithThePageTitle) {
    Watchdog watchdog(loop);
    platform::WindowId box = 0;
    owner.whileRunning([&](Window& w) {
        box = w.id();
        EXPECT_EQ(backend.focus(), w.id());
        EXPECT_FALSE(backend.record(owner.id())->inputEnabled);
        // The second argument becomes the box's result, hence the 1 expected below.
        w.PostClose(0, 1);
    });
    EXPECT_EQ(ShowMessageBox(owner, &pack, "ok"), 1);
    const auto* rec = backend.record(box);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->className, "tvlMsg");
    EXPECT_EQ(rec->title, "提示");
    // The owner stands at 100,100 and measures 1000 x 702, which puts the box at 355,286.
    EXPECT_EQ(rec->rect.left, 100 + (1000 - 490) / 2);
    EXPECT_EQ(rec->rect.top, 100 + (702 - 330) / 2);
    EXPECT_EQ(rec->rect.width(), 490);
    EXPECT_EQ(rec->rect.height(), 330);
    EXPECT_EQ(backend.focus(), owner.id());
}

TEST_F(MsgBoxTest, OverAHiddenOrMinimisedOwnerTheBoxCentresOnTheWorkAreaAndShows) {
    backend.setWorkArea(Rect{0, 28, 1280, 800});
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "hidden");
        if (minimised) {
            // The hidden pass comes first and leaves the owner hidden, so it is shown again before
            // it is minimised.
            owner.native()->show();
            backend.minimize(owner.id());
        } else {
            owner.native()->hide();
        }
        Watchdog watchdog(loop);
        platform::WindowId box = 0;
        owner.whileRunning([&](Window& w) {
            box = w.id();
            EXPECT_TRUE(backend.record(box)->visible);
            EXPECT_EQ(backend.focus(), box);
            w.PostClose(0, 0);
        });
        ShowMessageBox(owner, &pack, "网络已断开");
        const Rect r = backend.record(box)->rect;
        EXPECT_EQ(r.left, (1280 - 490) / 2);
        // The panel takes the top 28 px and leaves 772: 28 + 221 gives 249, and the left edge is
        // 395.
        EXPECT_EQ(r.top, 28 + (772 - 330) / 2);
    }
}

TEST_F(MsgBoxTest, AnOwnerGoingEndsTheBoxWithZero) {
    Watchdog watchdog(loop);
    // The owner goes while its box is still running; the modal run must end by itself and report
    // 0, the same as a cancelled box.
    owner.whileRunning([&](Window&) { owner.Destroy(); });
    EXPECT_EQ(ShowMessageBox(owner, &pack, "x"), 0);
    platform::Message m;
    // Taken off the queue so that it does not stay behind for whatever uses the loop next.
    loop.peekMessage(m);  // the main window's quit
}

}  // namespace
}  // namespace tvl::ui::testing
