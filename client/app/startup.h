// The client's start-up and shutdown, apart from the display: the command line, the single
// instance, the updater, the UI pack check, the long-lived objects, the main window's placement
// and the order in which everything ends. The program's main opens the display and hands its
// back end over; tests use the headless one.
//
// UI thread only (the main thread).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/framework/window.h"
#include "client/ui/windows/main_window_actions.h"

namespace tvl::platform {
class SingleInstance;
}  // namespace tvl::platform

namespace tvl::app {

struct Arguments {
    bool help = false;
    bool version = false;
};
// --help and --version (-h, -V); every other argument is ignored.
Arguments ParseArguments(int argc, const char* const* argv);
std::string HelpText();
// "tavrinnet 1.3.210.0"
std::string VersionText();

inline constexpr const char* kPackFileName = "tavrinnet.hsf";
inline constexpr int kMainWidth = 1000;
inline constexpr int kMainHeight = 702;

// Opens the pack and checks that it can show the main window. The error names the path.
std::optional<std::string> CheckPack(const std::filesystem::path& packFile,
                                     std::unique_ptr<ui::CXMLDocument>& pack);

// `window` centred on the work area, then kept inside it (right and bottom first, then left and
// top, so a window larger than the area shows its top left corner).
ui::Rect CentreInWorkArea(const ui::Rect& window, const ui::Rect& workArea);

// How long shutdown waits for the session monitor and the other workers, in all.
inline constexpr std::chrono::milliseconds kWorkerWait{3000};

// The display the program opened: its back end, its outermost loop and its tray.
struct Display {
    ui::WindowBackend* backend = nullptr;
    std::function<int()> run;  // runs until the quit message
    ui::ClientMainWindowActions::TrayMaker makeTray;
    // Called once the main window is shown (benchmarks watch its first paint).
    std::function<void(platform::WindowId)> mainShown;
};

class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Steps before the display: identity, floating point, the single instance (a second start
    // forwards "show" and gets false: exit 0), the updater, the pack (false with `exitCode` 1
    // when it cannot show the main window).
    bool prepare(int& exitCode);
    // Runs the client on `display` until the quit message, then shuts down; the exit code.
    int run(Display display);

    // Asks the main window to close, from any thread (SIGTERM, SIGINT).
    void requestClose();

private:
    struct Objects;
    std::unique_ptr<platform::SingleInstance> instance_;
    std::unique_ptr<ui::CXMLDocument> pack_;
    std::filesystem::path programDir_;
    std::atomic<platform::WindowId> mainWindow_{0};
    std::atomic<bool> closeRequested_{false};
};

}  // namespace tvl::app
