// TVLupd [first]: checks for an update, downloads it into the per-user staging folder and, with
// "first" as its argument, asks to install it and hands it to TVLrpc (docs/updater.md).
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/file_lock.h"
#include "platform/log.h"
#include "platform/message_queue.h"
#include "updater/prompt/update_hint_frm.h"
#include "updater/prompt/updater_app.h"
#include "updater/update_run.h"

#ifdef TVL_UPDATER_GTK
#include <gtk/gtk.h>

#include "controls/forms/gtk/gtk_display.h"
#else
#include "controls/forms/headless_display.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: TVLupd [first | --help | --version]\n"
    "Asks the update service for a newer TavrinWiFi助手, downloads the changed files into the\n"
    "per-user folder and, with \"first\" (as the client starts it), offers to install them.\n"
    "Exit status: 0 (also when another TVLupd is running or nothing could be checked).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace tvl;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "TVLupd " << TVL_VERSION << "\n";
        return 0;
    }
    const bool first = argc > 1 && std::strcmp(argv[1], "first") == 0;
    std::optional<platform::FileLock> lock =
        platform::FileLock::TryAcquire(platform::UserLockPath(updater::kLockName));
    if (!lock) {
        platform::DebugLog("TavrinWiFi升级程序已经运行");
        return 0;
    }
    platform::MessageLoop loop;
#ifdef TVL_UPDATER_GTK
    const bool usable = gtk_init_check(nullptr, nullptr);
    controls::forms::GtkDisplay display(loop);
#else
    const bool usable = false;
    controls::forms::HeadlessDisplay display(loop);
#endif
    display.setApplicationTitle(std::string(updater::kHintTitle));
    updater::PromptShown onShown;
#ifdef TVL_UPDATER_GTK
    // TVLUPD_SCREENSHOT=FILE (tests): once the prompt is drawn, it is saved as FILE and
    // "prompt-shown FILE" goes to stdout; the prompt stays for the test to answer.
    if (const char* file = std::getenv("TVLUPD_SCREENSHOT"); file != nullptr && *file) {
        onShown = [file = std::string(file)](controls::forms::Form& form) {
            controls::forms::GtkDisplay::ScreenshotWhenDrawn(
                form, file, [file] { std::cout << "prompt-shown " << file << std::endl; });
        };
    }
#endif
    updater::RunUpdaterApp(display, usable, updater::CurrentUpdateConfig(first), {}, onShown);
    return 0;
}
