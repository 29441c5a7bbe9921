#include "client/app/startup.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "client/core/client_context.h"
#include "client/core/identity.h"
#include "client/core/messages.h"
#include "client/core/updater_start.h"
#include "client/core/worker.h"
#include "client/hotspot/session_monitor.h"
#include "client/hotspot/wlan_context.h"
#include "client/service/worker_env.h"
#include "client/ui/framework/page_input.h"
#include "platform/endpoints.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/single_instance.h"
#include "platform/version_note.h"

namespace tvl::app {

namespace {

constexpr std::string_view kProduct = "tavrinnet";

}  // namespace

Arguments ParseArguments(int argc, const char* const* argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            args.help = true;
        } else if (a == "--version" || a == "-V") {
            args.version = true;
        }
    }
    return args;
}

std::string HelpText() {
    return "Usage: tavrinnet [--help] [--version]\n"
           "TavrinWIFI助手: puts this PC on the service's wireless hotspots.\n"
           "Started again while it runs, it brings the running client's window forward.\n"
           "\n"
           "  -h, --help     show this text\n"
           "  -V, --version  show the version\n";
}

std::string VersionText() {
    const std::optional<std::string> v = platform::GetVersionText(platform::ProgramPath());
    return std::string(kProduct) + " " + v.value_or("unknown");
}

std::optional<std::string> CheckPack(const std::filesystem::path& packFile,
                                     std::unique_ptr<ui::CXMLDocument>& pack) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(packFile, ec)) {
        return "UI pack missing: " + packFile.string();
    }
    pack = std::make_unique<ui::CXMLDocument>(packFile);
    if (!pack->isOpen()) {
        std::string why = "UI pack damaged: " + packFile.string();
        if (!pack->parseErrorReason().empty()) {
            why += " (" + pack->parseErrorReason() + ")";
        }
        pack.reset();
        return why;
    }
    if (!pack->Lookup("index.html")) {
        pack.reset();
        return "UI pack without \"index.html\": " + packFile.string();
    }
    return std::nullopt;
}

ui::Rect CentreInWorkArea(const ui::Rect& window, const ui::Rect& workArea) {
    const int w = window.width();
    const int h = window.height();
    ui::Rect r = ui::CentreOn(workArea, ui::Point{w, h});
    int x = r.left;
    int y = r.top;
    if (x + w > workArea.right) {
        x = workArea.right - w;
    }
    if (y + h > workArea.bottom) {
        y = workArea.bottom - h;
    }
    if (x < workArea.left) {
        x = workArea.left;
    }
    if (y < workArea.top) {
        y = workArea.top;
    }
    return ui::Rect{x, y, x + w, y + h};
}

Client::Client() = default;

Client::~Client() = default;

bool Client::prepare(int& exitCode) {
    exitCode = 0;
    core::InitUserAgentLine();
    // Floating-point exceptions stay masked on the UI thread, whatever a library did.
    fedisableexcept(FE_ALL_EXCEPT);

    instance_ = std::make_unique<platform::SingleInstance>(platform::InstanceFolder());
    if (instance_->role() == platform::SingleInstance::Role::Second) {
        const char* id = std::getenv("DESKTOP_STARTUP_ID");
        const bool sent = instance_->sendShow(id != nullptr ? id : "");
        platform::DebugLogF("second start: show request %s", sent ? "taken" : "not answered");
        instance_.reset();
        return false;
    }

    programDir_ = platform::ProgramDir();
    core::StartUpdater();  // not waited for; a missing program is one log line

    const std::filesystem::path packFile = programDir_ / kPackFileName;
    if (const std::optional<std::string> error = CheckPack(packFile, pack_)) {
        // A blank frameless window could be neither used nor closed: no window at all.
        std::fprintf(stderr, "tavrinnet: %s\n", error->c_str());
        platform::DebugLog(*error);
        exitCode = 1;
        return false;
    }
    return true;
}

void Client::requestClose() {
    platform::DebugLog("stop signal: closing the main window");
    closeRequested_ = true;
    if (const platform::WindowId id = mainWindow_.load(); id != 0) {
        platform::PostMessage(id, ui::kWmClose, 0, 0);
    }
}

int Client::run(Display display) {
    ui::WindowBackend& backend = *display.backend;
    ui::WindowSystem system(backend);

    auto context = std::make_unique<core::ClientContext>();
    // The one environment of the client's workers, handed down to the windows; each worker
    // copies it, so it only has to live as long as the windows.
    const service::WorkerEnv env = service::DefaultWorkerEnv();
    auto wlan = std::make_unique<hotspot::WlanContext>(env);
    wlan->clear();
    ui::ClientMainWindowActions actions({context.get(), &env}, pack_.get(), display.makeTray);
    const platform::Endpoints& endpoints = platform::CurrentEndpoints();
    auto main = std::make_unique<ui::CMainWindow>(
        system, context.get(), pack_.get(), wlan.get(), actions,
        ui::CMainWindow::WebAddresses{endpoints.portalUrl, endpoints.videoHost});

    if (!main->Create(0, ui::Rect{0, 0, kMainWidth, kMainHeight})) {
        std::fprintf(stderr, "tavrinnet: the main window could not be created\n");
        return 1;
    }
    mainWindow_ = main->id();
    if (closeRequested_) {
        main->PostClose(0, 0);
    }
    instance_->listen([id = main->id()](std::string startupId) {
        core::PostResult(id, ui::kUmShowRequest, 0, std::move(startupId));
    });

    ui::NativeWindow* native = main->native();
    const ui::Rect placed = CentreInWorkArea(native->rect(), backend.workArea());
    native->move(placed.left, placed.top);
    native->show();
    native->raise();
    native->focus();
    platform::DebugLogF("main window shown at %d,%d", placed.left, placed.top);
    if (display.mainShown) {
        display.mainShown(main->id());
    }

    display.run();

    // Shutdown, in the reverse order of start-up. The listener first: it posts to the window.
    platform::DebugLog("main loop ended: shutting down");
    mainWindow_ = 0;
    instance_->stopListening();
    // Workers hold the context: end the monitors and wait for the rest, within one bound.
    const auto deadline = std::chrono::steady_clock::now() + kWorkerWait;
    hotspot::CloseSessionMonitors(kWorkerWait);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!core::WaitForWorkers(std::max(left, std::chrono::milliseconds(0)))) {
        // A worker still runs on the context: it must not find it destroyed.
        platform::DebugLogF("shutdown: %zu workers still running; exiting without clean-up",
                            core::RunningWorkers());
        std::fflush(nullptr);
        std::_Exit(0);
    }
    pack_.reset();
    instance_.reset();
    main.reset();
    wlan->clear();
    wlan.reset();
    context.reset();
    return 0;
}

}  // namespace tvl::app
