// tavrinnet: the client. Start-up steps that need no display, then the display (GTK with
// WebKitGTK; TAVRINNET_DISPLAY=headless runs the same client with nothing drawn, for black-box
// tests), then the client until its main window closes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "client/app/startup.h"
#include "client/core/messages.h"
#include "client/ui/framework/headless_host.h"
#include "client/ui/framework/page_input.h"
#include "client/ui/framework/tray.h"
#include "client/ui/gtk/gtk_backend.h"
#include "client/ui/gtk/gtk_tray.h"
#include "platform/log.h"
#include "platform/stop_signals.h"

namespace {

using namespace tvl;

// bench/ui: TAVRINNET_BENCH_FIRST_PAINT=1 ends the client two animation frames after its page
// finished loading, the span the bare WebKitGTK view of the benchmark is timed over.
void CloseAfterFirstPaint(ui::GtkWindowBackend& backend, platform::WindowId main) {
    struct Watch {
        ui::GtkWindowBackend* backend;
        platform::WindowId main;
        int messages = -1;  // the bridge's count when the two frames were asked for
    };
    auto* watch = new Watch{&backend, main};
    g_timeout_add(
        2,
        +[](gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            ui::WebKitRenderer* renderer = w->backend->rendererOf(w->main);
            if (renderer == nullptr) {
                delete w;
                return G_SOURCE_REMOVE;
            }
            if (!renderer->isLoaded()) {
                return G_SOURCE_CONTINUE;
            }
            if (w->messages < 0) {
                // Two animation frames, then one message through the bridge.
                w->messages = renderer->pageMessages();
                renderer->evaluate(
                    "requestAnimationFrame(() => requestAnimationFrame(() => "
                    "window.webkit.messageHandlers.tvl.postMessage(JSON.stringify({k: 'frame'}))));"
                    " return 0;",
                    [](std::string) {});
                return G_SOURCE_CONTINUE;
            }
            if (renderer->pageMessages() <= w->messages) {
                return G_SOURCE_CONTINUE;
            }
            platform::PostMessage(w->main, ui::kWmClose, 0, 0);
            delete w;
            return G_SOURCE_REMOVE;
        },
        watch);
}

bool HeadlessRequested() {
    const char* v = std::getenv("TAVRINNET_DISPLAY");
    return v != nullptr && std::string_view(v) == "headless";
}

int RunHeadless(app::Client& client) {
    platform::MessageLoop loop;
    ui::HeadlessWindowBackend backend(loop);
    app::Display display;
    display.backend = &backend;
    display.run = [&loop] { return loop.run(); };
    display.makeTray = [](platform::WindowId window, int picture) {
        return std::unique_ptr<ui::TrayIcon>(
            std::make_unique<ui::HeadlessTray>(window, core::UM_TRAY, picture));
    };
    return client.run(std::move(display));
}

int RunGtk(app::Client& client, int& argc, char**& argv) {
    // WM_CLASS "tavrinnet" and the program icon for every window.
    g_set_prgname("tavrinnet");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "tavrinnet: cannot open the display\n");
        platform::DebugLog("cannot open the display");
        return 1;
    }
    const std::string themeDir = ui::DefaultTrayThemeDir();
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), themeDir.c_str());
    gtk_window_set_default_icon_name(ui::TrayIconName(101).c_str());

    platform::MessageLoop loop;
    ui::GtkWindowBackend backend(loop);
    app::Display display;
    display.backend = &backend;
    display.run = [&backend] { return backend.run(); };
    display.makeTray = [themeDir](platform::WindowId window, int picture) {
        return ui::MakeTray(window, core::UM_TRAY, picture, themeDir);
    };
    if (const char* bench = std::getenv("TAVRINNET_BENCH_FIRST_PAINT");
        bench != nullptr && std::string_view(bench) == "1") {
        display.mainShown = [&backend](platform::WindowId id) {
            CloseAfterFirstPaint(backend, id);
        };
    }
    return client.run(std::move(display));
}

}  // namespace

int main(int argc, char** argv) {
    const app::Arguments args = app::ParseArguments(argc, argv);
    if (args.help) {
        std::fputs(app::HelpText().c_str(), stdout);
        return 0;
    }
    if (args.version) {
        std::printf("%s\n", app::VersionText().c_str());
        return 0;
    }
    app::Client client;
    // Before any thread starts, so that every thread leaves the two signals to this one.
    platform::StopSignals signals([&client](int) { client.requestClose(); });
    int exitCode = 0;
    if (!client.prepare(exitCode)) {
        return exitCode;
    }
    return HeadlessRequested() ? RunHeadless(client) : RunGtk(client, argc, argv);
}
