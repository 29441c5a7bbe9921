// The about box and the speed-test window over a test owner.
#include <gtest/gtest.h>

#include <string>

#include "build_settings.h"
#include "client/ui/windows/about_window.h"
#include "client/ui/windows/cesu_window.h"
#include "platform/endpoints.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_windows/windows_fixture.h"

namespace tvl::ui::testing {
namespace {

using DialogsTest = WindowsTest;

// Each pass builds a fresh window and closes it another way: first by a click on the element
// "close", then by key code 27. Both must end the modal run as Closed with lParam 0.
TEST_F(DialogsTest, AboutShowsTheBuildsVersionAndCloses) {
    for (const bool byKey : {false, true}) {
        Watchdog watchdog(loop);
        std::string text;
        platform::WindowId id = 0;
        // Set before RunModal, which returns only once the window has closed. The id and the text
        // are saved here because the checks below run when the modal run is over.
        owner.whileRunning([&](Window& about) {
            id = about.id();
            text = about.view()->document().body().text();
            if (byKey) {
                PostKey(about, 27);
            } else {
                PostClick(about, about.view()->findById("close"));
            }
        });
        CAboutWindow about(system, &pack, nullptr);
        const ModalResult result =
            RunModal(owner, about, Rect{0, 0, CAboutWindow::kSize.x, CAboutWindow::kSize.y});
        EXPECT_EQ(result.end, ModalResult::End::Closed);
        EXPECT_EQ(result.lParam, 0);
        EXPECT_NE(text.find("TavrinWIFI助手"), std::string::npos) << text;
        EXPECT_NE(text.find("PC版"), std::string::npos);
        // The same value the User-Agent line carries.
        EXPECT_NE(text.find(std::string("v") + build::kVersion), std::string::npos) << text;
        EXPECT_EQ(backend.record(id)->className, "tvlAbout");
        EXPECT_EQ(backend.record(id)->title, "关于");
        // Literal numbers instead of kSize: the constant is what the test itself passes to
        // RunModal, so comparing with it would not notice a change of the size.
        EXPECT_EQ(backend.record(id)->rect.width(), 555);
        EXPECT_EQ(backend.record(id)->rect.height(), 275);
    }
}

struct CeSuTest : WindowsTest {
    test::TempDir dir;
    // Declared after dir because its initialiser needs dir's path; members are built in the order
    // of declaration.
    test::ScopedEnv log{"TAVRINNET_LOG_FILE", (dir / "debug.log").string()};

    // Takes a copy of the current endpoints and changes one field, so the other addresses keep
    // their values. The setting is not tied to this object, which is why TearDown has to reload
    // the endpoints.
    void UseSpeedTestUrl(const std::string& url) {
        platform::Endpoints e = platform::CurrentEndpoints();
        e.speedTestUrl = url;
        platform::SetCurrentEndpoints(e);
    }
    void TearDown() override {
        platform::ReloadCurrentEndpoints();
        WindowsTest::TearDown();
    }
    // Runs the window, closes it by its link; the heading it showed.
    std::string RunAndClose() {
        Watchdog watchdog(loop);
        std::string heading;
        owner.whileRunning([&](Window& w) {
            // The heading is taken by position, as the body's first child, and has to be read
            // before the click below closes the window.
            heading = w.view()->document().body().children()[0].text();
            PostClick(w, w.view()->findById("closebtn"));
        });
        CCeSuWindow window(system, &pack, nullptr);
        const ModalResult result =
            RunModal(owner, window, Rect{0, 0, CCeSuWindow::kSize.x, CCeSuWindow::kSize.y});
        EXPECT_EQ(result.end, ModalResult::End::Closed);
        return heading;
    }
};

TEST_F(CeSuTest, TheSpeedTestPageOpensInTheEmbeddedView) {
    UseSpeedTestUrl("http://127.0.0.1:41999/speedtest/index.html");
    EXPECT_NE(RunAndClose().find("测试网速"), std::string::npos);
    ASSERT_EQ(backend.webPages().size(), 1u);
    EXPECT_EQ(backend.webPages()[0]->urls,
              std::vector<std::string>{"http://127.0.0.1:41999/speedtest/index.html"});
    // The back end keeps its record of a page after the page has ended, so this can still be read
    // once RunAndClose has destroyed the window.
    EXPECT_FALSE(backend.webPages()[0]->alive);  // gone with the window
    EXPECT_EQ(test::ReadText(dir / "debug.log").find("CreateErr"), std::string::npos);
}

TEST_F(CeSuTest, WithoutAPageTheHeadingAndCloseStillWork) {
    struct Case {
        const char* name;
        bool pagesFail;
        const char* url;
    };
    // Two separate reasons for having no page: a web address with a back end that refuses to make
    // the view, and a willing back end with an address that is not a web one.
    for (const Case c : {Case{"view cannot be made", true, "http://127.0.0.1:41999/"},
                         Case{"not a web address", false, "file:///etc/passwd"}}) {
        SCOPED_TRACE(c.name);
        // Without this the first case's line would still be in the log and spoil the count for the
        // second. When there is no file, remove just returns false.
        std::filesystem::remove(dir / "debug.log");
        backend.setWebPagesFail(c.pagesFail);
        UseSpeedTestUrl(c.url);
        const std::size_t pagesBefore = backend.webPages().size();
        EXPECT_NE(RunAndClose().find("测试网速"), std::string::npos);
        EXPECT_EQ(backend.webPages().size(), pagesBefore);
        const std::string logged = test::ReadText(dir / "debug.log");
        EXPECT_NE(logged.find("CreateErr"), std::string::npos);
        // The first and last positions are equal for a single match, but also when there is none
        // (both npos), so this check relies on the one above it.
        EXPECT_EQ(logged.find("CreateErr"), logged.rfind("CreateErr"));  // one line
    }
}

}  // namespace
}  // namespace tvl::ui::testing
