// The main window through the real renderer under a private X server, against the service
// simulator: connect row 0, start, on line, the tabs, stop; xdotool clicks at the elements' boxes
// and a screenshot per step. The log-in window's part (typing the account) is played by the test,
// which logs in through the service call when the chain runs. GDK_SCALE=2 runs the same flow on
// a screen twice as large.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/app/startup.h"
#include "client/core/client_context.h"
#include "client/core/worker.h"
#include "client/frontend/results.h"
#include "client/hotspot/session_monitor.h"
#include "client/hotspot/wlan_context.h"
#include "client/service/account.h"
#include "client/ui/gtk/gtk_backend.h"
#include "client/ui/windows/main_window_actions.h"
#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "platform/wlan/wlan.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_gtk/display_support.h"
#include "tests/ui_gtk/private_display.h"

namespace tvl::ui::testing {
namespace {

using namespace std::chrono_literals;

class PersonActions : public ClientMainWindowActions {
public:
    PersonActions(core::ClientContext& ctx, const service::WorkerEnv& env, const CXMLDocument* pack)
        : ClientMainWindowActions({&ctx, &env}, pack, nullptr), ctx_(ctx), env_(env) {}
    std::vector<std::string> boxes;

    void runLoginChain(CMainWindow&) override {
        ctx_.userName = "13800138000";
        ctx_.password = "test1234";
        const service::CallResult r = service::Login(ctx_, env_);
        EXPECT_TRUE(r.ok) << r.text;
    }
    ModalResult runMessageBox(Window&, std::string_view text) override {
        boxes.push_back(frontend::Utf8(text));
        return ModalResult{ModalResult::End::Closed, 0, 0};
    }

private:
    core::ClientContext& ctx_;
    const service::WorkerEnv& env_;
};

TEST(MainWindowDisplay, FlowThroughTheRenderer) {
    platform::SetAnsiCodeset("UTF-8");
    test::TempDir dir;
    test::SimulatorProcess sim(TAVRINSIM_PATH, dir.path(), TVL_SIM_SEED_FILE);
    ASSERT_TRUE(sim.ready());
    const test::ScopedEndpoints endpoints(sim.endpointsFile());
    const service::WorkerEnv env = service::DefaultWorkerEnv();  // the simulator's hosts

    platform::MessageLoop loop;
    GtkWindowBackend backend(loop);
    WindowSystem system(backend);
    const CXMLDocument pack{std::filesystem::path(TVL_UI_PACK_FILE)};
    auto ctx =
        std::make_unique<core::ClientContext>(core::ClientContext::Paths{dir.path(), dir.path()});
    auto wlanBackend = platform::wlan::CreateBackend(platform::CurrentEndpoints().wlanBackend);
    hotspot::WlanContext wlan(*wlanBackend);
    PersonActions actions(*ctx, env, &pack);
    // The embedded pages are the simulator's web host (nothing outside is reached).
    const platform::Endpoints& web = platform::CurrentEndpoints();
    auto main =
        std::make_unique<CMainWindow>(system, ctx.get(), &pack, &wlan, actions,
                                      CMainWindow::WebAddresses{web.portalUrl, web.videoHost});
    ASSERT_TRUE(main->Create(0, Rect{0, 0, 1000, 702}));
    const Rect placed = app::CentreInWorkArea(main->native()->rect(), backend.workArea());
    main->native()->move(placed.left, placed.top);
    main->native()->show();
    EXPECT_EQ(placed.left, 140);
    EXPECT_EQ(placed.top, 49);
    EXPECT_EQ(placed.width(), 1000);
    EXPECT_EQ(placed.height(), 702);

    WebKitRenderer* renderer = backend.rendererOf(main->id());
    ASSERT_NE(renderer, nullptr);
    HtmlView& view = *main->view();
    auto box = [&](const Element& e) { return renderer->boxOf(e); };
    auto click = [&](const Element& e) {
        const auto b = box(e);
        ASSERT_TRUE(b.has_value()) << e.attributeOr("id", "?");
        const Rect r = main->native()->rect();
        ASSERT_TRUE(ClickAtMiddle({r.left, r.top}, *b));
    };
    auto rowButton = [&](const char* id) {
        Element found;
        VisitElements(view.findById("wifipanel"), [&](const Element& e) {
            if (!found && e.attributeOr("id", "") == id) {
                found = e;
            }
        });
        return found;
    };
    auto cls = [&](const char* id) { return view.findById(id).attributeOr("class", ""); };
    // The pointer leaves the window first, so no hover or tooltip is in the picture.
    auto shot = [&](const std::string& name) {
        ASSERT_TRUE(MovePointer(1, 1));
        Screenshot(*renderer, name + Suffix());
    };

    ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
    ASSERT_TRUE(WaitFor([&] { return rowButton("0") && box(rowButton("0")).has_value(); }));
    ASSERT_TRUE(WaitFor([&] { return Eval(*renderer, kPicturesDecoded) != "-1"; }, 20));
    shot("main_window_logged_out");

    click(rowButton("0"));
    ASSERT_TRUE(WaitFor([&] { return cls("wificonnect") == "top top1"; }));
    shot("main_window_hotspot");

    click(view.findById("startnetwork"));
    ASSERT_TRUE(WaitFor([&] { return ctx->online.get() && cls("startnetwork") == "stopnetwork"; }));
    EXPECT_EQ(main->currentTab(), 2);
    click(view.findById("sw"));
    ASSERT_TRUE(WaitFor([&] { return main->currentTab() == 0; }));
    shot("main_window_online");

    click(view.findById("gj"));
    ASSERT_TRUE(WaitFor([&] { return main->currentTab() == 1; }));
    shot("main_window_tools");

    click(view.findById("sw"));
    ASSERT_TRUE(WaitFor([&] { return main->currentTab() == 0; }));
    click(view.findById("startnetwork"));
    ASSERT_TRUE(WaitFor([&] { return cls("startnetwork") == "startnetwork"; }));
    EXPECT_FALSE(ctx->online.get());
    shot("main_window_stopped");
    EXPECT_TRUE(actions.boxes.empty());

    main.reset();
    EXPECT_TRUE(hotspot::StopSessionMonitor(*ctx, 40s));
    EXPECT_TRUE(core::WaitForWorkers(40s));
}

}  // namespace
}  // namespace tvl::ui::testing

int main(int argc, char** argv) {
    using namespace tvl::ui::testing;
    // At scale 2 the 1000 x 702 window needs a screen twice as large.
    return RunOnPrivateDisplay(argc, argv, Scale() == 2 ? "2560x1600x24" : "1280x800x24",
                               [] { return RUN_ALL_TESTS(); });
}
