// The uninstall procedure: stop the programs, remove shortcuts, registry entries, the
// installation's files and the per-user folder, then the uninstaller itself. No GUI: the
// window and the `--yes` run both call PrepareUninstall, then RunUninstall.
//
// The installation part (sub-folders, listed files, self-delete) runs only when the guard
// passes: the uninstaller's own folder must be the recorded installation (docs/uninstaller.md).
// As root for a desktop user, the per-user steps run in a child dropped to that user.
//
// Not thread safe: one run at a time; RunUninstall may run on a worker thread (it reports
// through `progress`, which the caller posts to its loop).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/run_as_user.h"
#include "uninstaller/delete_tree.h"
#include "uninstaller/guard.h"

namespace tvl::uninstaller {

// The programs ended before anything is deleted, in this order.
inline constexpr std::string_view kRunningPrograms[] = {"tavrinnet", "TVLupd", "TVLrpc"};

// Installation sub-folders, in order.
inline constexpr std::string_view kInstallSubFolders[] = {
    "back",    "TmpSeedFile", "updateTemp", "UpdateBackUp",
    "mdbback", "cache",       "DBBackup",   "ListTemp"};

// The fixed list, in order, with our programs under their platform names.
inline constexpr std::string_view kFixedFiles[] = {"htmlayout.dll",
                                                   "libeay32.dll",
                                                   "Install",
                                                   "UpConfig.ini",
                                                   "tavrinnet",
                                                   "updateLog.txt",
                                                   "mustUpdateComplete.ini",
                                                   "tavrinnet.hsf",
                                                   "webFileList.ini",
                                                   "Install.log",
                                                   "TVLrpc",
                                                   "TVLupd",
                                                   "TavrinWiFi助手.desktop",
                                                   "ErrorLog.txt",
                                                   "photo.jpg",
                                                   "GameRule.dat",
                                                   "log.txt",
                                                   "AreaID.png",
                                                   "config.ini",
                                                   "UpConfig.ini",
                                                   "Report.exe",
                                                   "PvFunction.dll",
                                                   "PvWebCtrl.dll",
                                                   "pconline.ico",
                                                   "downloadgame.ini"};

// Per-user places (the environment wins; else the user's home).
struct UninstallUserPlaces {
    std::filesystem::path desktopShortcut;  // DesktopDir()/TavrinWiFi助手.desktop
    std::filesystem::path menuFolder;       // ProgramsDir()/TavrinWiFi助手
    std::filesystem::path appData;          // AppDataDir()/tavrinnet
};
UninstallUserPlaces CurrentUninstallUserPlaces();

struct UninstallPlan {
    std::filesystem::path ownPath;  // our program file (ProgramPath())
    GuardResult guard;              // whether the installation part runs, and why not
    std::string rightsProblem;      // non-empty: nothing may be deleted ("run it with sudo")
    std::optional<platform::UserIdentity> user;  // root acting for this desktop user
};

// Reads what the run needs before anything changes: the recorded installation folder (from
// the registry, before its entries go), the guard, the rights.
UninstallPlan PrepareUninstall(const std::filesystem::path& ownPath);

struct UninstallOptions {
    platform::KillOptions kill;  // clock and the test seam for the process scan
    // Step reached (1-based) of kStepCount, for the window's progress bar.
    std::function<void(int step, int total, const std::string& what)> progress;
};
inline constexpr int kStepCount = 8;

struct UninstallReport {
    DeleteReport failures;
    bool refused = false;  // rights missing: nothing was done
};

// Ends the programs of kRunningPrograms and waits until they are gone; logs any it may not end.
void CloseRunningPrograms(const platform::KillOptions& options);

// Deletes, below `installDir`, the files named by "webFileList.ini" (DefaultList, then
// MustList), by "Install.log", then the fixed list. Names pass SafeRelativePath and are reached
// one folder at a time without following links; refused names are logged and skipped. Folders
// that only held deleted entries are removed (never recursively). `keep` is never deleted.
void DeleteInstalledFiles(const std::filesystem::path& installDir, DeleteReport& report,
                          const std::optional<FileIdentity>& keep = std::nullopt);

UninstallReport RunUninstall(const UninstallPlan& plan, const UninstallOptions& options = {});

}  // namespace tvl::uninstaller
