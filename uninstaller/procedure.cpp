/*
 * Carries out the uninstallation in eight steps, from ending the running programs to deleting the
 * uninstaller's own file. PrepareUninstall gathers the facts into a plan without deleting
 * anything, and RunUninstall acts on that plan. Steps in the user's own places go through AsUser,
 * which may run them in a child process; the others run in this process. Failures collect in one
 * DeleteReport and do not stop later steps. Only missing rights stop the run as a whole, while a
 * failed folder guard just holds back the installation files and the uninstaller.
 */
#include "uninstaller/procedure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "installer/procedure.h"
#include "platform/confined_files.h"
#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace tvl::uninstaller {

namespace fs = std::filesystem;
using platform::Hive;
using platform::UniqueFd;

namespace {

// The nearest existing folder at or above `path` is writable for us.
bool CanWriteAt(fs::path path) {
    std::error_code ec;
    // symlink_status sees a dangling link as existing, so the climb stops there. For a missing
    // "/a/b/c" under an existing "/a", the test is made on "/a". A relative path with no existing
    // part ends up empty and counts as not writable.
    while (!path.empty() && !fs::exists(fs::symlink_status(path, ec))) {
        path = path.parent_path();
    }
    return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

// Returns the first place that cannot be written, or an empty string when there is none.
std::string RightsProblem(const GuardResult& guard) {
    std::vector<fs::path> places = {platform::HiveFile(Hive::LocalMachine).parent_path(),
                                    platform::AutostartDir(Hive::LocalMachine)};
    if (guard.passed) {
        places.push_back(guard.folder);
        // Removing a folder needs write access to the folder that holds it, so the parent is
        // tested for the last rmdir.
        places.push_back(guard.folder.parent_path());
    }
    for (const fs::path& p : places) {
        if (!CanWriteAt(p)) {
            return "需要管理员权限: run it with sudo (no write access to " + p.string() + ")";
        }
    }
    return {};
}

// Runs a per-user step: in place, or as root for a desktop user in a child dropped to that
// user, whose failures come back through a pipe, one per line.
void AsUser(const UninstallPlan& plan, DeleteReport& report,
            const std::function<void(DeleteReport&)>& step) {
    // With no separate desktop user, or when already running as that user, the step writes
    // straight into the caller's report.
    if (!plan.user || plan.user->uid == ::geteuid()) {
        step(report);
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        report.Failed("(per-user step)", errno);
        return;
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    int code = platform::RunAsUser(*plan.user, [&] {
        readEnd.reset();
        // The child has its own memory, so what it adds to `report` would be lost to the parent.
        // It fills a report of its own and sends that as text.
        DeleteReport own;
        step(own);
        // The count goes first because only the first 20 reasons are kept: 25 failures are sent as
        // "25" and 20 lines.
        std::string text = std::to_string(own.count()) + "\n";
        for (const std::string& line : own.first()) {
            text += line + "\n";
        }
        platform::WriteAll(writeEnd.get(), text);
        return own.ok() ? 0 : 1;
    });
    // The parent's copy of the write end must be closed before reading; while it is open, read()
    // waits for more data instead of reporting the end.
    writeEnd.reset();
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(readEnd.get(), buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    // Only a negative code is handled here. A step that ran with failures returns 1, and those
    // failures are in the text.
    if (code < 0) {
        report.Failed("(per-user step as uid " + std::to_string(plan.user->uid) + ")",
                      "the child did not run");
        return;
    }
    // First line: the count; then the kept lines.
    std::size_t eol = text.find('\n');
    // The leading "0" lets an empty first line parse as 0 where stoul would otherwise throw; "25"
    // becomes "025", still 25 in decimal.
    std::size_t total = eol == std::string::npos ? 0 : std::stoul("0" + text.substr(0, eol));
    std::size_t listed = 0;
    std::size_t at = eol == std::string::npos ? text.size() : eol + 1;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without its newline was cut short and is dropped; the loop after this one
        // makes up the count.
        if (end == std::string::npos) {
            break;
        }
        report.Failed(text.substr(at, end - at), "as uid " + std::to_string(plan.user->uid));
        ++listed;
        at = end + 1;
    }
    // Brings the count up to the child's total: with 25 failures and 20 lines, five "(more)"
    // entries are added.
    for (; listed < total; ++listed) {
        report.Failed("(more)", "as uid " + std::to_string(plan.user->uid));
    }
}

void DeleteFile(const fs::path& file, DeleteReport& report) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        report.Failed(file, errno);
    }
}

// A missing or unreadable log gives an empty list. Line ends of both kinds are accepted, blank
// lines are dropped, and a last line without a newline still counts.
std::vector<std::string> InstallLogLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::string text = platform::ReadWholeFile(file).value_or("");
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return lines;
}

// Removes the now-empty folders on the way to `rel` below `dir`, deepest first (rmdir only).
void RemoveEmptyParents(int dir, fs::path rel) {
    // For "a/b/c.txt" this tries "a/b", then "a", and ends when the path is empty, so `dir` itself
    // is not removed. The first folder that cannot be removed, for instance because it still holds
    // something, ends the climb, since those above it hold that folder.
    for (rel = rel.parent_path(); !rel.empty(); rel = rel.parent_path()) {
        UniqueFd parent(rel.has_parent_path()
                            ? platform::OpenFolderBelow(dir, rel.parent_path(), false, 0)
                            : UniqueFd(::dup(dir)));
        if (!parent || ::unlinkat(parent.get(), rel.filename().c_str(), AT_REMOVEDIR) != 0) {
            return;
        }
    }
}

}  // namespace

UninstallUserPlaces CurrentUninstallUserPlaces() {
    installer::UserPlaces p = installer::CurrentUserPlaces();
    return {p.desktop / (std::string(installer::kProductName) + ".desktop"), p.programs, p.appData};
}

// The recorded folder has to be read now: step 3 of RunUninstall deletes the registry keys it
// comes from, and a guard evaluated after that would find no installation.
UninstallPlan PrepareUninstall(const fs::path& ownPath) {
    UninstallPlan plan;
    plan.ownPath = ownPath;
    plan.user = platform::DesktopUserOfRoot();
    GuardInput in;
    in.ownFolder = ownPath.parent_path();
    in.recorded = RecordedInstallFolder();
    in.machineRoot = platform::MachineRoot();
    // Run as root for a desktop user, the home to protect is that user's, not root's.
    in.home = plan.user && !plan.user->home.empty() ? plan.user->home : platform::HomeDir();
    plan.guard = CheckInstallationFolder(in);
    plan.rightsProblem = RightsProblem(plan.guard);
    return plan;
}

void CloseRunningPrograms(const platform::KillOptions& options) {
    platform::DebugLog(
        "CloseRunningPrograms: no \"TMain_Frm\" window titled \"TavrinWiFi助手\" exists on this "
        "system; the programs are ended by name");
    for (std::string_view name : kRunningPrograms) {
        std::string n(name);
        int signalled = platform::KillProcessByName(n, options);
        platform::DebugLog("KillProcessByName " + n + ": " + std::to_string(signalled) + " ended");
        // Searched again after the kill, within the same onlyPids limit, so that what survived is
        // in the log. Survivors do not count as failures.
        for (pid_t pid : platform::FindProcessesByName(n, options.onlyPids)) {
            platform::DebugLog("KillProcessByName " + n + ": process " + std::to_string(pid) +
                               " may not be ended by us, left running");
        }
    }
}

void DeleteInstalledFiles(const fs::path& installDir, DeleteReport& report,
                          const std::optional<FileIdentity>& keep) {
    // Names are resolved from this one descriptor, so the deletions stay in the folder opened here
    // even if its path is renamed meanwhile.
    UniqueFd dir(::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        report.Failed(installDir, errno);
        return;
    }
    struct Named {
        std::string name;
        const char* source;
    };
    std::vector<Named> names;
    // The names from both lists are gathered in memory before the first deletion, because the loop
    // below may delete the list files themselves.
    if (platform::ExistsIn(dir.get(), "webFileList.ini")) {
        for (const char* section : {"DefaultList", "MustList"}) {
            for (std::string& key :
                 platform::GetProfileKeyNames(installDir / "webFileList.ini", section)) {
                names.push_back({std::move(key), "webFileList.ini"});
            }
        }
    }
    if (platform::ExistsIn(dir.get(), "Install.log")) {
        for (std::string& line : InstallLogLines(installDir / "Install.log")) {
            names.push_back({std::move(line), "Install.log"});
        }
    }
    for (std::string_view name : kFixedFiles) {
        names.push_back({std::string(name), "the fixed list"});
    }
    // Holds the paths of deleted files, not their folders, as RemoveEmptyParents starts from the
    // parent. Only files deleted here are entered, so a folder whose listed files were already
    // missing is left alone.
    std::set<fs::path> subFolders;
    for (const Named& n : names) {
        // List entries are input from disk and go no further unless this check yields a relative
        // path. A refused entry is logged but is not a failure.
        std::optional<fs::path> rel = platform::SafeRelativePath(n.name);
        if (!rel) {
            platform::DebugLog(std::string("refused name from ") + n.source + ": \"" + n.name +
                               "\", skipped");
            continue;
        }
        UniqueFd parent(rel->has_parent_path()
                            ? platform::OpenFolderBelow(dir.get(), rel->parent_path(), false, 0)
                            : UniqueFd(::dup(dir.get())));
        if (!parent) {
            // Only a link or a file in place of a folder is worth a log line. Other causes, such
            // as a folder that does not exist, are passed over silently.
            if (errno == ELOOP || errno == ENOTDIR) {
                platform::DebugLog("a link or file on the way to \"" + n.name + "\", skipped");
            }
            continue;
        }
        std::string leaf = rel->filename();
        struct stat st {};
        if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISDIR(st.st_mode)) {
            continue;  // missing, or a folder (files only here)
        }
        // The running program may be in the lists too; RunUninstall deletes it in its last step.
        if (keep && FileIdentity{st.st_dev, st.st_ino} == *keep) {
            continue;
        }
        if (::unlinkat(parent.get(), leaf.c_str(), 0) != 0) {
            if (errno != ENOENT) {
                report.Failed(installDir / *rel, errno);
            }
            continue;
        }
        if (rel->has_parent_path()) {
            subFolders.insert(*rel);
        }
    }
    // Done after the whole loop, since a folder may hold several listed files and only the last
    // deletion empties it. With "a/b/x" and "a/c/y", the first climb removes "a/c" and stops at
    // "a"; the second removes "a/b" and then "a".
    for (auto it = subFolders.rbegin(); it != subFolders.rend(); ++it) {
        RemoveEmptyParents(dir.get(), *it);
    }
}

UninstallReport RunUninstall(const UninstallPlan& plan, const UninstallOptions& options) {
    UninstallReport out;
    // Checked before step 1, so a refused run has ended no program and deleted nothing.
    if (!plan.rightsProblem.empty()) {
        platform::DebugLog(plan.rightsProblem);
        out.refused = true;
        return out;
    }
    auto progress = [&](int step, const std::string& what) {
        platform::DebugLog("卸载 " + std::to_string(step) + "/" + std::to_string(kStepCount) +
                           ": " + what);
        if (options.progress) {
            options.progress(step, kStepCount, what);
        }
    };
    // An alias into the result, so what the steps report is returned to the caller.
    DeleteReport& report = out.failures;
    UninstallUserPlaces places = CurrentUninstallUserPlaces();
    // Taken before the first deletion, while the file is still at its path; without it the steps
    // below could not recognise the program.
    std::optional<FileIdentity> self = IdentityOf(plan.ownPath);

    // Programs are ended before the files go, as one still running could write new files into
    // folders already emptied.
    progress(1, "closing the running programs");
    CloseRunningPrograms(options.kill);

    progress(2, "desktop shortcut");
    AsUser(plan, report, [&](DeleteReport& r) { DeleteFile(places.desktopShortcut, r); });

    progress(3, "registry entries");
    if (!platform::RegDeleteValue(Hive::LocalMachine, platform::kRunKey, "tavrinnet")) {
        report.Failed(platform::AutostartDir(Hive::LocalMachine) / "tavrinnet.desktop",
                      "not removed");
    }
    for (std::string_view key : {installer::kUninstallKey, installer::kInstalledKey}) {
        // A key that does not exist is no failure; only one that is there and cannot be deleted is
        // reported.
        if (platform::RegKeyExists(Hive::LocalMachine, key) &&
            !platform::RegDeleteTree(Hive::LocalMachine, key)) {
            report.Failed("HKLM\\" + std::string(key), "not removed");
        }
    }

    progress(4, "menu folder");
    // The return value is not needed: the reasons for a failure are already in `r`.
    AsUser(plan, report, [&](DeleteReport& r) { DeleteFolderTree(places.menuFolder, r); });
    platform::DebugLog("all-users menu folder: no such place on this system, skipped");

    progress(5, "taskbar");
    platform::DebugLog("taskbar and Quick Launch: the installer makes no pin or shortcut there");

    progress(6, "installation files");
    // The guard covers only this step and the last one. When it fails, the shortcut, registry,
    // menu and per-user steps take place all the same.
    if (plan.guard.passed) {
        // Whole subfolders go first, then single files by name, so a file at the top level that is
        // in none of the lists stays. `self` is passed to both, in case the program lies in one of
        // these places.
        for (std::string_view sub : kInstallSubFolders) {
            DeleteFolderTree(plan.guard.folder / std::string(sub), report, self);
        }
        DeleteInstalledFiles(plan.guard.folder, report, self);
    } else {
        platform::DebugLog("not an installation folder (" + plan.guard.reason +
                           "): its files and the uninstaller itself are left alone");
    }

    progress(7, "per-user folder");
    AsUser(plan, report, [&](DeleteReport& r) { DeleteFolderTree(places.appData, r); });

    progress(8, "the uninstaller itself");
    if (plan.guard.passed) {
        // Unlinking the file of a running program only removes its name; the system keeps the
        // contents until the process ends, so the rest of this function still runs.
        DeleteFile(plan.ownPath, report);
        // An installation folder left empty goes too (never recursively).
        if (::rmdir(plan.guard.folder.c_str()) == 0) {
            platform::DebugLog("删除文件夹:" + plan.guard.folder.string() + " 成功!");
        }
    }
    return out;
}

}  // namespace tvl::uninstaller
