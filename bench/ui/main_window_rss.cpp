// The main window's memory over a day: the headless back end on a virtual clock, the one-second
// refresh running 86 400 times against a sim radio file whose networks change every 10 minutes;
// the process's resident set at 1, 12 and 24 hours (and at the start).
//   tvl_main_window_rss [HOURS]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/hotspot/wlan_context.h"
#include "client/ui/framework/headless_host.h"
#include "client/ui/windows/main_window.h"
#include "platform/wlan/radio_file.h"
#include "platform/wlan/wlan.h"

namespace {

using namespace tvl;

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// Records nothing and starts nothing: the refresh alone is measured.
class QuietActions : public ui::MainWindowActions {
public:
    void startNodeConfig(platform::WindowId) override {}
    void startStartupReport(platform::WindowId) override {}
    void startHandshake(platform::WindowId) override {}
    void startStop(platform::WindowId, const core::LoginState&) override {}
    void startOnlineCheck(platform::WindowId) override {}
    void startServices(platform::WindowId) override {}
    void endMonitor() override {}
    void runLoginChain(ui::CMainWindow&) override {}
    ui::ModalResult runMessageBox(ui::Window&, std::string_view) override { return {}; }
    ui::ModalResult runKickWindow(ui::Window&, std::string_view) override { return {}; }
    void runUserWindow(ui::Window&) override {}
    void runAbout(ui::Window&) override {}
    void runSpeedTest(ui::Window&) override {}
    void runTitleMenu(ui::Window&, const ui::Rect&) override {}
    void runTrayMenu(ui::CMainWindow&, ui::Window&, const ui::Rect&) override {}
    std::unique_ptr<ui::TrayIcon> makeTray(platform::WindowId window, int picture) override {
        return std::make_unique<ui::HeadlessTray>(window, core::UM_TRAY, picture);
    }
    std::vector<ui::TrayMenuItem> trayMenuItems(ui::CMainWindow&) override { return {}; }
};

void WriteRadio(const std::filesystem::path& file, int step) {
    platform::wlan::RadioEnvironment env;
    env.adapter = true;
    env.mac = "00:11:22:33:44:55";
    // Every 10 minutes another set: a few networks come and go, one is connected or not.
    for (int i = 0; i < 3 + step % 4; ++i) {
        env.networks.push_back({"Tavrin-" + std::to_string((step + i) % 9),
                                static_cast<std::uint32_t>((step * 7 + i * 13) % 101),
                                (i == 0 && step % 2 == 0) ? 1u : 0u});
    }
    env.networks.push_back({"CoffeeShop", 40, 2});
    platform::wlan::WriteRadioFile(file, env);
}

}  // namespace

int main(int argc, char** argv) {
    const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tvl-rss-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path radio = dir / "radio.json";
    WriteRadio(radio, 0);

    platform::VirtualClock clock;
    platform::MessageLoop loop(clock);
    ui::HeadlessWindowBackend backend(loop);
    ui::WindowSystem system(backend);
    const ui::CXMLDocument pack{std::filesystem::path(TVL_UI_PACK_FILE)};
    core::ClientContext ctx(core::ClientContext::Paths{dir, dir}, clock);
    auto wlanBackend = platform::wlan::CreateBackend("sim:" + radio.string());
    hotspot::WlanContext wlan(*wlanBackend);
    QuietActions actions;
    {
        ui::CMainWindow main(system, &ctx, &pack, &wlan, actions, {"http://portal.test/", "v"});
        if (!main.Create(0, ui::Rect{0, 0, 1000, 702})) {
            return 1;
        }
        std::printf("start: RSS %ld KiB\n", RssKiB());
        for (int second = 1; second <= hours * 3600; ++second) {
            if (second % 600 == 0) {
                WriteRadio(radio, second / 600);
            }
            clock.advance(std::chrono::seconds(1));
            platform::Message msg;
            while (loop.peekMessage(msg)) {
                loop.dispatch(msg);
            }
            if (second == 3600 || second == 12 * 3600 || second == 24 * 3600) {
                // The list on the page, as a check that the refresh ran.
                const std::string rows = main.view()->findById("wifipanel").innerHtml();
                std::printf("%2d h: RSS %ld KiB (list %zu bytes)\n", second / 3600, RssKiB(),
                            rows.size());
                std::fflush(stdout);
            }
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
