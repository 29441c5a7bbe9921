// Install: the installer program. It carries its payload at the end of its own file. Silent
// and upgrade runs need no display; the interactive run shows the wizard (GTK builds only).
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "installer/payload_tags.h"
#include "installer/procedure.h"
#include "installer/wizard/main_frm.h"
#include "platform/file_lock.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/run_as_user.h"
#include "platform/shell_open.h"
#include "platform/version_note.h"

#ifdef TVL_INSTALL_GTK
#include <glib-unix.h>
#include <gtk/gtk.h>

#include "controls/forms/gtk/gtk_display.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace tvl;
using namespace tvl::installer;

volatile std::sig_atomic_t gCloseRequested = 0;

void OnCloseSignal(int) {
    gCloseRequested = 1;
}

// The nearest existing folder at or above `path` is writable for us.
bool CanWriteBelow(fs::path path) {
    std::error_code ec;
    while (!path.empty() && !fs::exists(path, ec)) {
        path = path.parent_path();
    }
    return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

int Fail(const std::string& text, int code = 1) {
    std::cerr << "Install: " << text << "\n";
    platform::DebugLog(text);
    return code;
}

int ReportOutcome(const InstallReport& report) {
    switch (report.outcome) {
        case InstallOutcome::Finished:
            return report.failedEntries.empty() ? 0 : 1;
        case InstallOutcome::Aborted:
            return Fail("安装已取消 (cancelled)", 130);
        case InstallOutcome::Failed:
            break;
    }
    return Fail(report.error);
}

#ifdef TVL_INSTALL_GTK
gboolean OnCloseSource(gpointer data) {
    auto* frm = static_cast<TMain_Frm*>(data);
    frm->runHandler([frm] { frm->PvButton5Click(); });
    return G_SOURCE_CONTINUE;
}

// The interactive run: the wizard until the user closes it.
int RunWizard(const InstallRun& base) {
    if (!gtk_init_check(nullptr, nullptr)) {
        return Fail(
            "没有可用的显示: the installation wizard needs a graphical display (DISPLAY or "
            "WAYLAND_DISPLAY); a silent installer (marker PLDXAZFS:2) installs without one",
            3);
    }
    platform::MessageLoop loop;
    controls::forms::GtkDisplay display(loop);
    display.setApplicationTitle(std::string(kWizardTitle));
    controls::forms::FormSet forms(display);
    std::optional<InstallReport> report;
    WizardHooks hooks;
    hooks.install = [&base, &report](const fs::path& folder, const InstallOptions& options,
                                     const ExtractSinks& sinks) {
        InstallRun run = base;
        run.installDir = folder;
        run.options = options;
        run.sinks = sinks;
        report = RunInstall(run);
        return *report;
    };
    hooks.startClient = [&base](const fs::path& folder) {
        StartInstalledClient(folder, base.user);
    };
    TMain_Frm& frm = forms.create<TMain_Frm>(std::move(hooks));
    // SIGINT and SIGTERM act as the close button (which also stops an extraction under way).
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    const guint sigint = g_unix_signal_add(SIGINT, &OnCloseSource, &frm);
    const guint sigterm = g_unix_signal_add(SIGTERM, &OnCloseSource, &frm);
    frm.onClose = [&frm, sigint, sigterm](controls::forms::Form&) {
        frm.PvButton5Click();
        g_source_remove(sigint);
        g_source_remove(sigterm);
    };
    frm.show();
    forms.run();
    return report ? ReportOutcome(*report) : 0;
}
#else
int RunWizard(const InstallRun&) {
    return Fail(
        "安装向导不可用: the installation wizard needs a display back end, which this build "
        "lacks; a silent installer (marker PLDXAZFS:2) installs without it",
        3);
}
#endif

int Main() {
    std::optional<platform::UserIdentity> user = platform::DesktopUserOfRoot();
    if (user && !user->home.empty()) {
        // sudo may leave root's HOME: the user's own places are wanted. Set XDG/APPDATA win.
        const char* home = std::getenv("HOME");
        if (home == nullptr || fs::path(home) == "/root") {
            ::setenv("HOME", user->home.c_str(), 1);
        }
    }

    // Before any write: the machine places must be ours to write.
    if (!CanWriteBelow(platform::InstallDir()) ||
        !CanWriteBelow(platform::HiveFile(platform::Hive::LocalMachine))) {
        return Fail("需要管理员权限: run it with sudo (no write access to " +
                    platform::InstallDir().string() + ")");
    }
    std::optional<platform::FileLock> lock =
        platform::FileLock::TryAcquire(platform::MachineLockPath("install.lock"));
    if (!lock) {
        return Fail("TavrinWiFi助手安装包已经运行.");
    }

    fs::path self = platform::ProgramPath();
    TGamePvInfo& tags = GamePvInfo();
    ReadPayloadTags(self, tags);
    std::string ownVersion = platform::GetVersionText(self).value_or("0");

    StartupState startup;
    fs::path installedClient;
    if (CheckInstalledVersion(ownVersion, startup, &installedClient)) {
        // An equal or newer client: open the launch address, else that client; no window.
        platform::StartOptions start;
        start.user = user;
        if (platform::IsWebAddress(tags.launchAddress)) {
            platform::OpenWebAddress(tags.launchAddress, start);
        } else {
            start.workingDir = installedClient.parent_path();
            platform::StartProgram(installedClient.string(), {}, start);
        }
        return 0;
    }

    struct sigaction sa {};
    sa.sa_handler = OnCloseSignal;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    InstallRun run;
    run.tags = &tags;
    run.startup = startup;
    run.installDir = startup.upgrade ? startup.previousFolder : platform::InstallDir();
    run.places = CurrentUserPlaces();
    run.user = user;
    run.installerFile = self;
    if (!SilentOrUpgrade(tags, startup)) {
        return RunWizard(run);
    }
    run.sinks.aborted = [] { return gCloseRequested != 0; };
    run.sinks.entryFailed = [](const std::string& text) { std::cerr << text << "\n"; };
    return ReportOutcome(RunInstall(run));
}

}  // namespace

int main() {
    return Main();
}
