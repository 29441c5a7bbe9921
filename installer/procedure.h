// The installation procedure: what the installer does around the extraction (stop the client,
// shortcuts, registry, settings, start). No GUI: the wizard and the silent run both call
// RunInstall with their sinks.
//
// Rights: the installer runs as root for the machine places. When it runs for a desktop user
// (SUDO_UID/PKEXEC_UID), the installation folder and its files are given to that user, and
// every per-user step (appdata entries, shortcuts, config.ini, tavrinnet.ini, downloadgame.ini,
// companion data) and every start runs in a child dropped to that user.
//
// Not thread safe; runs on the installer's one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "installer/extract.h"
#include "installer/payload_tags.h"
#include "platform/clock.h"
#include "platform/guid.h"
#include "platform/run_as_user.h"

namespace tvl::installer {

inline constexpr std::string_view kProductName = "TavrinWiFi助手";
inline constexpr std::string_view kClientProgram = "tavrinnet";
inline constexpr std::string_view kUninstallProgram = "UnInstall";
inline constexpr std::string_view kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tavrinnet";
inline constexpr std::string_view kInstalledKey = "SOFTWARE\\tavrinnet";
inline constexpr std::string_view kLaunchKey = "vexo";  // under HKCR

struct InstallOptions {
    bool startWithSystem = false;
    bool desktopShortcut = true;
    bool quickLaunch = false;  // no such place here: logged and skipped
};

// Start-up state besides the payload tags.
struct StartupState {
    bool upgrade = false;
    std::filesystem::path previousFolder;
};

// The per-user places, resolved once (the environment wins; else the user's home).
struct UserPlaces {
    std::filesystem::path appData;   // AppDataDir()/tavrinnet
    std::filesystem::path settings;  // the client's settings folder (tavrinnet.ini)
    std::filesystem::path programs;  // ProgramsDir()/TavrinWiFi助手
    std::filesystem::path desktop;   // DesktopDir()
};
UserPlaces CurrentUserPlaces();

struct InstallRun {
    TGamePvInfo* tags = nullptr;
    StartupState startup;
    std::filesystem::path installDir;
    InstallOptions options;
    UserPlaces places;
    std::optional<platform::UserIdentity> user;  // root acting for this user
    std::filesystem::path installerFile;         // our own file, holding the payload
    platform::Clock* clock = nullptr;
    ExtractSinks sinks;
    ReadLimits limits;
};

enum class InstallOutcome { Finished, Aborted, Failed };

struct InstallReport {
    InstallOutcome outcome = InstallOutcome::Failed;
    std::string error;
    std::string tempUserName;
    bool clientStarted = false;
    std::vector<std::string> failedEntries;
};

bool SilentOrUpgrade(const TGamePvInfo& tags, const StartupState& startup);

InstallReport RunInstall(const InstallRun& run);

// Starts `folder`/tavrinnet there, as `user` when given (root acting for a desktop user).
bool StartInstalledClient(const std::filesystem::path& folder,
                          const std::optional<platform::UserIdentity>& user);

// The installed client (HKLM "SOFTWARE\tavrinnet" "path" + "/tavrinnet", with HKCR "vexo"):
// true when it is at least as new as `ownVersion`; else sets the upgrade state when one is
// installed but older. Reads the store, writes nothing.
bool CheckInstalledVersion(const std::string& ownVersion, StartupState& startup,
                           std::filesystem::path* installedClient = nullptr);

// -1, 0, 1 as a is older, equal, newer; four numbers each ("1.10" is newer than "1.9"), a
// missing or non-numeric part counts as 0.
int CompareVersions(std::string_view a, std::string_view b);
// "1.3.210.0" -> "1.3. 210.0" (third part right-aligned in four); "0" for empty.
std::string DisplayVersionText(std::string_view version);

// MD5 of the GUID in registry form followed by the local time as "yyyymmhhHHMMSS".
std::string MakeTempUserName(const platform::Clock& clock, const platform::Guid& guid);
std::string MakeTempUserName(const platform::Clock& clock);
// Milliseconds from 1970 to the current local time, "-", the GUID's 32 hex digits.
std::string MakeClientId(const platform::Clock& clock, const platform::Guid& guid);
std::string MakeClientId(const platform::Clock& clock);

// The wizard's rule for a folder typed by the user: empty or relative refused (nullopt); a
// path whose last part is not "tavrinnet" (any case) gets "tavrinnet" appended.
std::optional<std::filesystem::path> NormaliseInstallFolder(std::string_view typed);

// Writes one freedesktop launcher (the only place that formats .desktop files here).
bool WriteLauncher(const std::filesystem::path& file, std::string_view name,
                   const std::filesystem::path& program, const std::filesystem::path& workingDir,
                   const std::filesystem::path& icon);

}  // namespace tvl::installer
