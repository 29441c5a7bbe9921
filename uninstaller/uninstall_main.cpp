// UnInstall: removes the client, its updater and what they left. `--yes` runs without the
// window (scripts, packaging); `--help` prints the usage.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/folders.h"
#include "platform/log.h"
#include "platform/run_as_user.h"
#include "uninstaller/procedure.h"

#ifdef TVL_UNINSTALL_GTK
#include <gtk/gtk.h>

#include "controls/forms/gtk/gtk_display.h"
#include "uninstaller/window/form1.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace tvl;

constexpr const char* kUsage =
    "Usage: UnInstall [--yes | --help | --screenshot FILE]\n"
    "Removes TavrinWiFi助手: ends the client, its updater and TVLrpc, deletes the shortcuts,\n"
    "the registry entries, the installation's files (only when this program lies in the\n"
    "recorded installation folder) and the per-user folder, then itself.\n"
    "  --yes   run at once, without the window\n"
    "  --help  this text\n"
    "  --screenshot FILE  show the window, save it as a PNG once drawn, end (tests)\n"
    "Exit status: 0 done, 1 something could not be removed or rights are missing, 2 usage.\n";

// sudo may leave root's HOME: the user's own places are wanted. Set XDG/APPDATA win.
void UseDesktopUsersHome() {
    std::optional<platform::UserIdentity> user = platform::DesktopUserOfRoot();
    if (user && !user->home.empty()) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || fs::path(home) == "/root") {
            ::setenv("HOME", user->home.c_str(), 1);
        }
    }
}

int RunWithoutWindow() {
    uninstaller::UninstallPlan plan = uninstaller::PrepareUninstall(platform::ProgramPath());
    if (!plan.rightsProblem.empty()) {
        std::cerr << "UnInstall: " << plan.rightsProblem << "\n";
        return 1;
    }
    if (!plan.guard.passed) {
        std::cerr << "UnInstall: 不是安装目录, only the shortcuts, registry entries and the "
                     "per-user folder are removed ("
                  << plan.guard.reason << ")\n";
    }
    uninstaller::UninstallReport report = uninstaller::RunUninstall(plan);
    if (report.failures.ok()) {
        return 0;
    }
    std::cerr << "UnInstall: " << report.failures.count() << " could not be removed:\n";
    for (const std::string& line : report.failures.first()) {
        std::cerr << "  " << line << "\n";
    }
    return 1;
}

#ifdef TVL_UNINSTALL_GTK
int RunWindow(const char* screenshot) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "UnInstall: no display; use --yes to run without the window\n";
        return 3;
    }
    platform::MessageLoop loop;
    controls::forms::GtkDisplay display(loop);
    display.setApplicationTitle("卸载程序");
    controls::forms::FormSet forms(display);
    uninstaller::TForm1& form = forms.create<uninstaller::TForm1>(
        uninstaller::PrepareUninstall(platform::ProgramPath()), uninstaller::RunUninstallSteps);
    if (screenshot != nullptr) {
        controls::forms::GtkDisplay::ScreenshotWhenDrawn(form, screenshot,
                                                         [&form] { form.close(); });
    }
    int code = 0;
    form.onClose = [&code](controls::forms::Form& f) {
        code = static_cast<uninstaller::TForm1&>(f).exitCode();
    };
    form.show();
    forms.run();
    return code;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    bool yes = false;
    const char* screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << kUsage;
            return 0;
        }
        if (std::strcmp(argv[i], "--yes") == 0 || std::strcmp(argv[i], "-y") == 0) {
            yes = true;
            continue;
        }
        std::cerr << "UnInstall: unknown argument " << argv[i] << "\n" << kUsage;
        return 2;
    }
    UseDesktopUsersHome();
    if (!yes) {
#ifdef TVL_UNINSTALL_GTK
        return RunWindow(screenshot);
#else
        (void)screenshot;
        std::cerr << "UnInstall: built without a display; use --yes\n";
        return 3;
#endif
    }
    return RunWithoutWindow();
}
