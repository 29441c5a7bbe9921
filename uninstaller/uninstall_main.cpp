// UnInstall: removes the client, its updater and what they left. `--yes` runs without the
// window (scripts, packaging); `--help` prints the usage.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/folders.h"
#include "platform/log.h"
#include "platform/run_as_user.h"
#include "uninstaller/procedure.h"

namespace {

namespace fs = std::filesystem;
using namespace tvl;

constexpr const char* kUsage =
    "Usage: UnInstall [--yes | --help]\n"
    "Removes TavrinWiFi助手: ends the client, its updater and TVLrpc, deletes the shortcuts,\n"
    "the registry entries, the installation's files (only when this program lies in the\n"
    "recorded installation folder) and the per-user folder, then itself.\n"
    "  --yes   run at once, without the window\n"
    "  --help  this text\n"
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

}  // namespace

int main(int argc, char** argv) {
    bool yes = false;
    for (int i = 1; i < argc; ++i) {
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
        std::cerr << "UnInstall: the window is not part of this build; use --yes\n";
        return 3;
    }
    return RunWithoutWindow();
}
