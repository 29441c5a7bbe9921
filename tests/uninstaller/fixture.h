// A sandbox with an installation written as the installer's places table says (see
// docs/installer.md): machine root, home, XDG folders and APPDATA in one temporary folder.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "installer/procedure.h"
#include "platform/registry.h"
#include "tests/installer/tree_snapshot.h"
#include "tests/support/program_sandbox_env.h"
#include "tests/support/temp_dir.h"

namespace tvl::uninstaller::testing {

using platform::testing::TempDir;

// Writes `text` to `path`, creating the folders on the way.
inline void Put(const std::filesystem::path& path, const std::string& text) {
    // The parents are made first because opening a file for writing does not create them. Folders
    // that already exist are accepted, so several calls into one folder are fine.
    std::filesystem::create_directories(path.parent_path());
    platform::testing::WriteText(path, text);
}

// Owns the temporary folder and the environment built on it; the paths it hands out all lie below
// dir_. Construction makes only the empty skeleton, and Install() adds the installation, so a test
// that leaves Install() out sees a machine where nothing was installed.
class Sandbox {
public:
    // The root is opened to other users because some tests run the uninstaller, or part of its
    // work, under another uid, which has to reach the paths below.
    Sandbox() {
        ::chmod(dir_.path().c_str(), 0755);
        for (const char* sub :
             {"home", "config", "data", "desktop", "appdata", "machine", "outside/sentinel"}) {
            std::filesystem::create_directories(dir_ / sub);
        }
        // Targets for the tests with links and climbing paths. Their text is compared after the
        // run, so a deletion that strays into `outside` shows up.
        Put(Outside("sentinel/keep.txt"), "keep");
        Put(Outside("s"), "sentinel file");
    }

    std::filesystem::path root() const { return dir_.path(); }
    // An empty `rel` is handled apart because appending an empty path leaves a trailing separator,
    // and "machine/" does not compare equal to "machine".
    std::filesystem::path Machine(const std::string& rel = {}) const {
        return rel.empty() ? dir_ / "machine" : dir_ / "machine" / rel;
    }
    std::filesystem::path InstallFolder() const { return Machine("opt/tavrinnet"); }
    std::filesystem::path Outside(const std::string& rel) const { return dir_ / "outside" / rel; }
    std::filesystem::path Path(const std::string& rel) const { return dir_ / rel; }
    std::filesystem::path AppData() const { return dir_ / "appdata/tavrinnet"; }
    std::filesystem::path MenuFolder() const { return dir_ / "data/applications/TavrinWiFi助手"; }
    std::filesystem::path DesktopShortcut() const {
        return dir_ / "desktop/TavrinWiFi助手.desktop";
    }

    // The installation: programs (copies of `program`), settings, Install.log with a sub-folder
    // entry, the eight working folders, registry and autostart entries, shortcuts, the
    // per-user folder with updater files, and the entries that must survive.
    void Install(const std::string& program = "#!/bin/sh\n") {
        namespace fs = std::filesystem;
        fs::path dir = InstallFolder();
        fs::create_directories(dir / "skin");
        // Process tests pass a real stub as `program`, so that it can be started from these very
        // paths.
        for (const char* name : {"Install", "tavrinnet", "TVLupd", "TVLrpc", "UnInstall"}) {
            Put(dir / name, program);
            ::chmod((dir / name).c_str(), 0755);
        }
        for (const char* name : {"tavrinnet.hsf", "UpConfig.ini", "config.ini", "log.txt",
                                 "updateLog.txt", "skin/tray.png"}) {
            Put(dir / name, name);
        }
        // The lines end in CRLF and the last entry uses a backslash, so the reader has to cope
        // with both to find skin/tray.png. The log leaves out config.ini, log.txt and
        // updateLog.txt, so their removal cannot rest on this list.
        Put(dir / "Install.log",
            "TVLupd\r\nTVLrpc\r\ntavrinnet.hsf\r\ntavrinnet\r\nUpConfig.ini\r\nInstall\r\n"
            "UnInstall\r\nskin\\tray.png\r\n");
        for (const char* sub : {"back", "TmpSeedFile", "updateTemp", "UpdateBackUp", "mdbback",
                                "cache", "DBBackup", "ListTemp"}) {
            Put(dir / sub / "x.dat", sub);
        }
        // One folder gets deeper levels, so that emptying only its first level is not enough.
        Put(dir / "cache/deep/er/y.dat", "y");

        using platform::Hive;
        // The folder is recorded twice, in UninstallString and, further down, in the "path" value.
        // The guard can work from the second when the first is gone, so a test that wants no
        // record at all must clear both.
        platform::RegSetString(Hive::LocalMachine, installer::kUninstallKey, "DisplayName",
                               "TavrinWiFi助手1.3. 210.0");
        platform::RegSetString(Hive::LocalMachine, installer::kUninstallKey, "UninstallString",
                               (dir / "UnInstall").string());
        platform::RegSetString(Hive::LocalMachine, installer::kInstalledKey, "path", dir.string());
        platform::RegSetString(Hive::LocalMachine, platform::kRunKey, "tavrinnet",
                               "\"" + (dir / "tavrinnet").string() + "\"");
        // This key outlives the uninstall too; ExpectShortcutsAndRegistryGone() in
        // uninstall_test.cpp checks that it is still there.
        platform::RegSetString(Hive::ClassesRoot, installer::kLaunchKey, "", "URL:vexo");
        // Survivors: the client's own per-user autostart entry and its settings file.
        platform::RegSetString(Hive::CurrentUser, platform::kRunKey, "tavrinnet",
                               "\"" + (dir / "tavrinnet").string() + "\"");
        Put(Path("config/tavrinnet/tavrinnet.ini"), "[user]\r\n");

        Put(DesktopShortcut(), "[Desktop Entry]\n");
        Put(MenuFolder() / "启动TavrinWiFi助手.desktop", "[Desktop Entry]\n");
        Put(MenuFolder() / "卸载.desktop", "[Desktop Entry]\n");
        Put(AppData() / "webFileList.ini", "[DefaultList]\r\ntavrinnet=1\r\n");
        Put(AppData() / "UpdateBackUp/tavrinnet", "old");
        Put(AppData() / "config.ini", "[user]\r\n");
    }

    // Everything below the sandbox root.
    std::map<std::string, std::string> Snapshot() const {
        return installer::testing::SnapshotTree(dir_.path());
    }

private:
    // Must stay declared before env_, which is built from its path. Members are destroyed in
    // reverse, so the folder outlives env_.
    TempDir dir_;
    platform::testing::ProgramSandboxEnv env_{dir_.path()};
};

// Paths as they stand in the snapshots. A path is in one set at most: `changed` holds those
// present on both sides with different descriptions.
struct Diff {
    std::set<std::string> removed;
    std::set<std::string> added;
    std::set<std::string> changed;
};

// The first pass sorts the old paths into removed, changed or untouched, the second finds the new
// ones. With before {a, b} and after {b, c}, where b's description differs, the result is removed
// {a}, changed {b} and added {c}.
inline Diff Compare(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
    Diff d;
    for (const auto& [path, desc] : before) {
        auto it = after.find(path);
        if (it == after.end()) {
            d.removed.insert(path);
        } else if (it->second != desc) {
            d.changed.insert(path);
        }
    }
    for (const auto& [path, desc] : after) {
        if (!before.contains(path)) {
            d.added.insert(path);
        }
    }
    // A folder whose entries changed has a new last-write time: not a change of its own.
    std::erase_if(d.changed, [&](const std::string& path) {
        // at() cannot throw here, because `changed` holds only paths found in both snapshots.
        const std::string& a = before.at(path);
        const std::string& b = after.at(path);
        // A description starts with the decimal mode and has the last-write time after its last
        // slash. Mode 16877 is octal 040755, a folder, so "16877/100" against "16877/200" is
        // dropped as equal up to the slash. "16832/200" would stay, since the mode itself changed,
        // and a regular file stays even if only its time differs.
        return S_ISDIR(static_cast<mode_t>(std::stoul(a))) &&
               a.substr(0, a.rfind('/')) == b.substr(0, b.rfind('/'));
    });
    return d;
}

// Entries of `snapshot` at or below `prefix`.
inline std::set<std::string> Below(const std::map<std::string, std::string>& snapshot,
                                   const std::string& prefix) {
    std::set<std::string> out;
    for (const auto& [path, desc] : snapshot) {
        // The added slash keeps look-alike neighbours out: for the prefix "a/b", both "a/b" and
        // "a/b/c" match but "a/bc" does not. A prefix that matches nothing gives an empty set.
        if (path == prefix || path.starts_with(prefix + "/")) {
            out.insert(path);
        }
    }
    return out;
}

// What an uninstall of Sandbox::Install() removes.
inline std::set<std::string> ExpectedRemoved(const std::map<std::string, std::string>& before) {
    // Taken from the snapshot before the run, so a place that was not populated adds nothing. The
    // registry file is not among the prefixes: the uninstall rewrites it, which Compare() reports
    // as changed and not as removed.
    std::set<std::string> out;
    for (const char* prefix : {"machine/opt/tavrinnet", "desktop/TavrinWiFi助手.desktop",
                               "data/applications/TavrinWiFi助手", "appdata/tavrinnet",
                               "machine/etc/xdg/autostart/tavrinnet.desktop"}) {
        out.merge(Below(before, prefix));
    }
    return out;
}

}  // namespace tvl::uninstaller::testing
