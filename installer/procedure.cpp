#include "installer/procedure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/confined_files.h"
#include "platform/desktop_entry.h"
#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/md5.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/settings_keys.h"
#include "platform/version_note.h"

namespace tvl::installer {
namespace {

namespace fs = std::filesystem;
namespace keys = platform::settings;
using platform::Hive;

std::tm LocalTime(const platform::Clock& clock) {
    std::time_t now = static_cast<std::time_t>(clock.unixSeconds());
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::string GuidHex(const platform::Guid& guid) {
    std::string text = platform::ToString(guid);
    std::string hex;
    for (char c : text) {
        if (c != '-') {
            hex += c;
        }
    }
    return hex;
}

// Runs a per-user step: as the user when root acts for one, else in place.
bool AsUser(const InstallRun& run, const std::function<bool()>& step) {
    if (!run.user) {
        return step();
    }
    return platform::RunAsUser(*run.user, [&] { return step() ? 0 : 1; }) == 0;
}

void DeleteIn(const fs::path& folder, const std::string& name) {
    platform::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::unlinkat(dir.get(), name.c_str(), 0);
    }
}

}  // namespace

UserPlaces CurrentUserPlaces() {
    UserPlaces p;
    p.appData = platform::AppDataDir() / "tavrinnet";
    p.settings = platform::LocalLowDir() / "tavrinnet";
    p.programs = platform::ProgramsDir() / std::string(kProductName);
    p.desktop = platform::DesktopDir();
    return p;
}

bool SilentOrUpgrade(const TGamePvInfo& tags, const StartupState& startup) {
    return IsSilentMarker(tags.modeMarker) || startup.upgrade;
}

int CompareVersions(std::string_view a, std::string_view b) {
    auto parts = [](std::string_view v) {
        std::array<std::uint64_t, 4> n{};
        for (std::size_t i = 0; i < 4 && !v.empty(); ++i) {
            std::size_t dot = v.find('.');
            std::string_view part = v.substr(0, dot);
            v = dot == std::string_view::npos ? std::string_view{} : v.substr(dot + 1);
            std::uint64_t value = 0;
            for (char c : part) {
                if (c == ' ') {
                    continue;
                }
                if (c < '0' || c > '9' || value > 1'000'000'000) {
                    value = 0;
                    break;
                }
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
            }
            n[i] = value;
        }
        return n;
    };
    auto x = parts(a);
    auto y = parts(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::string DisplayVersionText(std::string_view version) {
    if (version.empty()) {
        return "0";
    }
    unsigned v[4] = {};
    std::string text(version);
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4) {
        return text;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u.%u.%4u.%u", v[0], v[1], v[2], v[3]);
    return buf;
}

bool CheckInstalledVersion(const std::string& ownVersion, StartupState& startup,
                           fs::path* installedClient) {
    startup = {};
    std::optional<platform::RegValue> path =
        platform::RegGetValue(Hive::LocalMachine, kInstalledKey, "path");
    if (!path || path->text.empty()) {
        return false;
    }
    fs::path folder = path->text;
    fs::path client = folder / std::string(kClientProgram);
    std::error_code ec;
    if (!fs::is_regular_file(client, ec)) {
        return false;
    }
    if (!platform::RegKeyExists(Hive::ClassesRoot, kLaunchKey)) {
        return false;
    }
    std::string installed = platform::GetVersionText(client).value_or("0");
    if (installedClient != nullptr) {
        *installedClient = client;
    }
    if (CompareVersions(installed, ownVersion) >= 0) {
        return true;
    }
    startup.upgrade = true;
    startup.previousFolder = folder;
    platform::DebugLog("覆盖安装");
    return false;
}

std::string MakeTempUserName(const platform::Clock& clock, const platform::Guid& guid) {
    std::tm tm = LocalTime(clock);
    char when[32];
    std::snprintf(when, sizeof when, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_hour, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return platform::Md5Hex("{" + platform::ToString(guid) + "}" + when);
}

std::string MakeTempUserName(const platform::Clock& clock) {
    return MakeTempUserName(clock, platform::CreateGuid().value_or(platform::Guid{}));
}

std::string MakeClientId(const platform::Clock& clock, const platform::Guid& guid) {
    std::tm tm = LocalTime(clock);
    std::int64_t localSeconds = clock.unixSeconds() + tm.tm_gmtoff;
    return std::to_string(localSeconds * 1000) + "-" + GuidHex(guid);
}

std::string MakeClientId(const platform::Clock& clock) {
    return MakeClientId(clock, platform::CreateGuid().value_or(platform::Guid{}));
}

std::optional<fs::path> NormaliseInstallFolder(std::string_view typed) {
    if (typed.empty() || typed.front() != '/') {
        return std::nullopt;
    }
    fs::path path = fs::path(std::string(typed)).lexically_normal();
    std::string last =
        path.has_filename() ? path.filename().string() : path.parent_path().filename().string();
    if (!platform::EqualsNoCase(last, "tavrinnet")) {
        path /= "tavrinnet";
    }
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

bool WriteLauncher(const fs::path& file, std::string_view name, const fs::path& program,
                   const fs::path& workingDir, const fs::path& icon) {
    std::string text =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" +
        platform::EscapeDesktopString(name) +
        "\nExec=" + platform::DesktopExecValue(platform::QuoteCommandArgument(program.string())) +
        "\nPath=" + platform::EscapeDesktopString(workingDir.string()) + "\n";
    if (!icon.empty()) {
        text += "Icon=" + platform::EscapeDesktopString(icon.string()) + "\n";
    }
    text += "Terminal=false\nCategories=Network;\n";
    return platform::WriteFileAtomically(file, text, 0755) && ::chmod(file.c_str(), 0755) == 0;
}

InstallReport RunInstall(const InstallRun& run) {
    InstallReport report;
    platform::Clock& clock = run.clock != nullptr ? *run.clock : platform::RealClock();
    TGamePvInfo& tags = *run.tags;
    const fs::path& dir = run.installDir;
    const UserPlaces& places = run.places;
    auto aborted = [&] { return run.sinks.aborted && run.sinks.aborted(); };

    // 1. The running client ends before anything is written.
    platform::KillOptions kill;
    kill.clock = &clock;
    platform::KillProcessByName(std::string(kClientProgram), kill);

    // 2. Extraction.
    if (aborted()) {
        report.outcome = InstallOutcome::Aborted;
        return report;
    }
    FileSource source(run.installerFile);
    ExtractTarget target{dir, places.appData, run.user};
    ExtractResult extracted = ExtractPayload(source, target, run.sinks, run.limits);
    report.failedEntries = extracted.failedEntries;
    if (extracted.status == ExtractStatus::Failed) {
        report.error = extracted.error;
        return report;
    }
    if (extracted.status == ExtractStatus::Aborted || aborted()) {
        report.outcome = InstallOutcome::Aborted;
        return report;
    }

    // 3-6. Launchers.
    platform::DebugLog("taskbar pins and Quick Launch: none on this desktop");
    fs::path client = dir / std::string(kClientProgram);
    fs::path icon = fs::exists(dir / "tavrinnet.png") ? dir / "tavrinnet.png" : fs::path();
    AsUser(run, [&] {
        bool ok = platform::CreateDirectories(places.programs, 0755);
        ok =
            ok && WriteLauncher(places.programs / ("启动" + std::string(kProductName) + ".desktop"),
                                "启动" + std::string(kProductName), client, dir, icon);
        ok = ok && WriteLauncher(places.programs / "卸载.desktop", "卸载",
                                 dir / std::string(kUninstallProgram), dir, icon);
        std::error_code ec;
        if (run.options.desktopShortcut && fs::is_directory(places.desktop, ec)) {
            fs::path shortcut = places.desktop / (std::string(kProductName) + ".desktop");
            DeleteIn(places.desktop, shortcut.filename().string());
            ok = WriteLauncher(shortcut, kProductName, client, dir, icon) && ok;
        }
        return ok;
    });

    // 7. Registry (errors ignored).
    platform::DebugLog("regsvr32 PvWebCtrl.dll: not on this system, skipped");
    std::string version = DisplayVersionText(platform::GetVersionText(client).value_or(""));
    platform::RegSetString(Hive::LocalMachine, kUninstallKey, "DisplayName",
                           std::string(kProductName) + version);
    platform::RegSetString(Hive::LocalMachine, kUninstallKey, "UninstallString",
                           (dir / std::string(kUninstallProgram)).string());
    platform::RegSetString(Hive::LocalMachine, kUninstallKey, "DisplayIcon", client.string());
    platform::RegSetString(Hive::LocalMachine, kUninstallKey, "DisplayVersion", version);
    if (run.options.startWithSystem) {
        platform::RegSetString(Hive::LocalMachine, platform::kRunKey, "tavrinnet",
                               platform::QuoteCommandArgument(client.string()));
    }

    // 8. Driver files: skipped.
    platform::DebugLog("veldrv driver files: skipped");

    // 9. Companion data, only when the other program says where it lives.
    if (std::optional<platform::RegValue> c =
            platform::RegGetValue(Hive::LocalMachine, "SOFTWARE\\gamepv", "path")) {
        fs::path from = c->text;
        AsUser(run, [&] {
            std::error_code ec;
            if (fs::exists(places.appData / "Pvmain.db", ec)) {
                return true;
            }
            for (const char* name : {"Pvmain.db", "Pvdownloader.db"}) {
                fs::copy_file(from / name, places.appData / name,
                              fs::copy_options::overwrite_existing, ec);
            }
            return true;
        });
    }

    // 11. downloadgame.ini, rewritten each time.
    AsUser(run, [&] {
        fs::path ini = dir / keys::kGameFile;
        return keys::Write(ini, keys::kGameMode, tags.modeMarker) &&
               keys::Write(ini, keys::kGameAreaId, tags.areaId) &&
               keys::Write(ini, keys::kGameAddress, tags.launchAddress) &&
               keys::Write(ini, keys::kGameId, tags.gameId);
    });

    // 12. The per-user config.ini: a temporary user name once per user.
    std::string newName = MakeTempUserName(clock);
    fs::path config = places.appData / keys::kConfigFile;
    AsUser(run, [&] {
        if (!keys::Read(config, keys::kTempUserName).empty()) {
            return true;
        }
        platform::CreateDirectories(places.appData, 0700);
        bool ok = keys::Write(config, keys::kTempUserName, newName);
        if (!tags.areaId.empty()) {
            ok = ok && keys::Write(config, keys::kAreaId, tags.areaId);
        }
        return keys::Write(config, keys::kAreaUp, "0") && ok;
    });
    report.tempUserName = keys::Read(config, keys::kTempUserName);
    if (tags.areaId.empty()) {
        tags.areaId = keys::Read(config, keys::kAreaId);
    }
    platform::DebugLog("installation report: PvReport.dll not on this system, skipped");

    // 14. An old server list would outlive the new client's.
    DeleteIn(dir, "server.xml");

    // 15. The client id in the client's own settings.
    std::string clientId = MakeClientId(clock);
    AsUser(run, [&] {
        fs::path ini = places.settings / keys::kClientFile;
        if (!keys::Read(ini, keys::kClientId).empty()) {
            return true;
        }
        return platform::CreateDirectories(places.settings, 0700) &&
               keys::Write(ini, keys::kClientId, clientId);
    });

    // 10, moved after the settings: the client and its updater must not race us over them.
    if (SilentOrUpgrade(tags, run.startup)) {
        report.clientStarted = StartInstalledClient(dir, run.user);
    }
    report.outcome = InstallOutcome::Finished;
    return report;
}

bool StartInstalledClient(const fs::path& folder,
                          const std::optional<platform::UserIdentity>& user) {
    platform::StartOptions start;
    start.workingDir = folder;
    start.user = user;
    platform::StartResult started =
        platform::StartProgram((folder / std::string(kClientProgram)).string(), {}, start);
    if (!started) {
        platform::DebugLogF("client not started: %s", std::strerror(started.error));
    }
    return static_cast<bool>(started);
}

}  // namespace tvl::installer
