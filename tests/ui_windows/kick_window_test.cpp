/*
 * Feeds service answers to the online-devices window and compares what its document then shows
 * with a table of expected values. For each answer a modal run is started on the headless back
 * end; a callback copies the title, rows and buttons out of the live view and then posts the close
 * that ends the run. The comparison is made afterwards on the copy, since the window is gone by
 * then. The answers include broken and hostile-looking ones, for which the window still has to
 * open and offer its two ways out. A separate test covers the window's class, size and position.
 */
#include "client/ui/windows/kick_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/ui_windows/windows_fixture.h"

namespace tvl::ui::testing {
namespace {

// The two lists run in parallel, one entry per row from the top, and count is the number expected
// in the title. The name is more than a label: "short" also makes the test leave out the prefix.
struct KickCase {
    const char* name;
    std::string answer;  // UTF-8, after "kick"
    std::size_t count;
    std::vector<std::string> methods;  // as shown
    std::vector<std::string> names;    // the kick buttons' "name"
};

// An answer without a usable device list has to give a title with 0 and no rows. Text from the
// service must stay text: the img tag is expected letter for letter as a method, and the quote in
// the clientId must not end the attribute and add a second id "close". Values that are not strings
// count as empty, so clientId 7 gives "" and not "7".
const KickCase kCases[] = {
    {"three devices",
     R"({"status":200,"data":{"onlinedevices":[{"clientId":"ID-A","method":"A"},)"
     R"({"clientId":"ID-B","method":"B"},{"clientId":"ID-C","method":"C"}]}})",
     3,
     {"A", "B", "C"},
     {"ID-A", "ID-B", "ID-C"}},
    // jsoncpp keeps an object's members by name: its member values in name order.
    {"object list, member values in name order",
     R"({"data":{"onlinedevices":{"z":{"clientId":"Z1","method":"苹果手机"},"a":{"clientId":"A1","method":"安卓平板"}}}})",
     2,
     {"安卓平板", "苹果手机"},
     {"A1", "Z1"}},
    {"no onlinedevices", R"({"status":200,"data":{}})", 0, {}, {}},
    {"not JSON", "<html>502</html>", 0, {}, {}},
    {"short", "ki", 0, {}, {}},
    {"markup in method",
     R"({"data":{"onlinedevices":[{"clientId":"M1","method":"<img src=x onerror=alert(1)><b>PC</b>"}]}})",
     1,
     {"<img src=x onerror=alert(1)><b>PC</b>"},
     {"M1"}},
    {"quote in clientId",
     R"({"data":{"onlinedevices":[{"clientId":"Q\" id=\"close","method":"iPad"}]}})",
     1,
     {"iPad"},
     {"Q\" id=\"close"}},
    {"no clientId, non-text method",
     R"({"data":{"onlinedevices":[{"method":"Android"},{"clientId":7,"method":{"x":1}}]}})",
     2,
     {"Android", ""},
     {"", ""}},
};

// Holds plain copies instead of elements, because the view they belong to does not outlast Open.
struct Seen {
    std::string title;
    std::vector<std::string> methods;
    std::vector<std::string> names;
    std::vector<std::string> labels;
    bool closeFound = false;
    bool autoFound = false;
    std::size_t elementsWithCloseId = 0;
};

struct KickWindowTest : WindowsTest {
    Seen Open(const std::string& utf8Answer, const char* prefix = "kick") {
        Watchdog watchdog(loop);
        Seen seen;
        owner.whileRunning([&](Window& w) {
            seen.title = w.view()->findById("title").text();
            for (const Element& row : w.view()->findById("devicelist").children()) {
                for (const Element& part : row.children()) {
                    if (part.tag() == "p") {
                        seen.methods.push_back(part.text());
                    }
                }
            }
            for (const Element& kick : ElementsWithId(w, "kick")) {
                // The "?" stands for a missing attribute. A device without clientId is expected to
                // give "", so its button must still carry a name, only an empty one.
                seen.names.push_back(kick.attributeOr("name", "?"));
                seen.labels.push_back(kick.attributeOr("aria-label", ""));
            }
            seen.closeFound = static_cast<bool>(w.view()->findById("close"));
            seen.autoFound = static_cast<bool>(w.view()->findById("kickauto"));
            seen.elementsWithCloseId = ElementsWithId(w, "close").size();
            // Has to come after all the reading above; it is what lets RunModal return.
            w.PostClose(0, 0);
        });
        // The table is UTF-8 but the window is given the ANSI form, so the expected Chinese texts
        // also check its conversion back.
        CKickWindow window(system, &pack, prefix + platform::Utf8ToAnsi(utf8Answer), ClientLink{});
        RunModal(owner, window, Rect{0, 0, CKickWindow::kSize.x, CKickWindow::kSize.y});
        return seen;
    }
};

TEST_F(KickWindowTest, AnswersGiveTitleRowsAndNames) {
    for (const KickCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // "short" goes in without the prefix, so the window receives just "ki", which is shorter
        // than "kick" itself.
        const Seen seen = Open(c.answer, std::string(c.name) == "short" ? "" : "kick");
        EXPECT_EQ(seen.title, "挤爆了！请换一个设备来吧！您已经有" + std::to_string(c.count) +
                                  "个设备在上网了！");
        EXPECT_EQ(seen.methods, c.methods);
        EXPECT_EQ(seen.names, c.names);
        // The loop below indexes labels by the number of methods, so a difference in size has to
        // stop the test here.
        ASSERT_EQ(seen.labels.size(), c.methods.size());
        for (std::size_t i = 0; i < c.methods.size(); ++i) {
            EXPECT_EQ(seen.labels[i], "让" + c.methods[i] + "下线");  // each names its device
        }
        // Both ways out stay, and nothing from the service became an element of its own.
        EXPECT_TRUE(seen.closeFound);
        EXPECT_TRUE(seen.autoFound);
        EXPECT_EQ(seen.elementsWithCloseId, 1u);
    }
}

TEST_F(KickWindowTest, TheWindowIsCentredWithItsClassAndSize) {
    Watchdog watchdog(loop);
    platform::WindowId id = 0;
    owner.whileRunning([&](Window& w) {
        id = w.id();
        w.PostClose(0, 0);
    });
    CKickWindow window(system, &pack, "kick{}", ClientLink{});
    const ModalResult result =
        RunModal(owner, window, Rect{0, 0, CKickWindow::kSize.x, CKickWindow::kSize.y});
    EXPECT_EQ(result.lParam, 0);
    const auto* rec = backend.record(id);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->className, "tvlKick");
    EXPECT_EQ(rec->rect.width(), 530);
    EXPECT_EQ(rec->rect.height(), 450);
    // The rectangle passed in starts at 0, so the position comes from the centring: (1000 - 530) /
    // 2 = 235 on each side, which puts the left edge at 335.
    EXPECT_EQ(rec->rect.left, 100 + (1000 - 530) / 2);
}

}  // namespace
}  // namespace tvl::ui::testing
