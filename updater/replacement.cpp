/*
 * Installs the staged update sets into the installation folder so that they go in together or are
 * undone. RunReplacement takes the lock, rolls back an earlier unfinished attempt, checks the sets
 * against the saved list, stops the client and passes the files through one Transaction. The
 * Transaction writes a journal and keeps hard links to replaced files in the backup folder;
 * RollBack uses both, after a failure or in a later run, to restore the former state. Removing the
 * journal makes an update final, so the order of steps around it matters.
 */
#include "updater/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/confined_files.h"
#include "platform/file_lock.h"
#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/settings_keys.h"
#include "updater/confined_io.h"
#include "updater/file_list.h"
#include "updater/list_signature.h"
#include "updater/update_log.h"
#include "updater/update_run.h"

namespace tvl::updater {
namespace {

namespace fs = std::filesystem;
namespace settings = platform::settings;

struct StagedSet {
    std::string name;  // "must" or "default", for the log
    fs::path staging;  // below the per-user folder
    std::string completion;
    std::string section;
    std::vector<fs::path> files;  // staged files to install, relative
};

// One journal line per file, written before the file is touched: "N<TAB>path" for a new file,
// "R<TAB>path<TAB>backup" for a replaced one (the old file is linked as UpdateBackUp/backup).
struct JournalEntry {
    char kind = 'N';
    std::string path;
    std::string backup;
};

// The name is fixed by the target, "bin/app" giving ".app.tvlrpc", so RollBack can delete a
// left-over temporary file without a journal field for it.
std::string TempName(const fs::path& relative) {
    return "." + relative.filename().string() + ".tvlrpc";
}

// Splits each line at its tabs: an R line for "bin/app" with backup "3" becomes kind R, that path
// and that backup name. A missing journal gives an empty list, and malformed lines are skipped.
std::vector<JournalEntry> ReadJournal(int backupFd) {
    std::vector<JournalEntry> entries;
    platform::UniqueFd fd(
        ::openat(backupFd, std::string(kJournalFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return entries;
    }
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            break;  // a torn last line: its file was not touched yet
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        JournalEntry e;
        const std::size_t t1 = line.find('\t');
        if (line.size() < 3 || t1 != 1 || (line[0] != 'N' && line[0] != 'R')) {
            continue;
        }
        e.kind = line[0];
        const std::size_t t2 = line.find('\t', 2);
        e.path = line.substr(2, t2 == std::string::npos ? std::string::npos : t2 - 2);
        if (e.kind == 'R') {
            if (t2 == std::string::npos) {
                continue;
            }
            e.backup = line.substr(t2 + 1);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

void RemoveBackups(int installFd) {
    platform::UniqueFd backup = platform::OpenFolderBelow(installFd, kBackupFolder, false, 0700);
    // fdopendir takes over the descriptor it is given, so it gets a duplicate and `backup` stays
    // valid for the deletions after closedir.
    if (backup) {
        // Only plain names of ours live here; each goes by unlinkat, which never follows a link.
        if (DIR* dir = ::fdopendir(::fcntl(backup.get(), F_DUPFD_CLOEXEC, 0))) {
            std::vector<std::string> names;
            while (dirent* e = ::readdir(dir)) {
                if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") {
                    names.emplace_back(e->d_name);
                }
            }
            ::closedir(dir);
            for (const std::string& name : names) {
                ::unlinkat(backup.get(), name.c_str(), 0);
            }
        }
    }
    ::unlinkat(installFd, std::string(kBackupFolder).c_str(), AT_REMOVEDIR);
}

// Undoes every journal entry (last first); the old files come back under their names.
bool RollBack(int installFd) {
    // The backup folder is the sign of an unfinished attempt. If it exists without a journal, as
    // after a crash inside commit(), nothing is undone and only the left-over links are removed.
    platform::UniqueFd backup = platform::OpenFolderBelow(installFd, kBackupFolder, false, 0700);
    if (!backup) {
        return false;
    }
    std::vector<JournalEntry> entries = ReadJournal(backup.get());
    // Reverse order matters when both sets hold the same file: undoing the second entry brings
    // back the first set's version, and undoing the first then brings back the original.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::optional<fs::path> rel = platform::SafeRelativePath(it->path);
        if (!rel) {
            continue;
        }
        platform::UniqueFd dir = OpenParentBelow(installFd, *rel, false);
        if (!dir) {
            continue;
        }
        const std::string name = rel->filename().string();
        ::unlinkat(dir.get(), TempName(*rel).c_str(), 0);
        // If the crash came after the journal line but before the link, this rename fails and the
        // old file is still in place. If it came before the final rename, both names are the same
        // file and stay as they are.
        if (it->kind == 'R') {
            ::renameat(backup.get(), it->backup.c_str(), dir.get(), name.c_str());
        } else {
            ::unlinkat(dir.get(), name.c_str(), 0);
        }
        ::fsync(dir.get());
    }
    RemoveBackups(installFd);
    return true;
}

mode_t NewFileMode(int fd) {
    char head[4] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    const std::string_view h(head, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The literal is split because E is a hex digit and would otherwise join the \x7f escape. A
    // file shorter than four bytes is compared by what was read.
    return h.starts_with(
               "\x7f"
               "ELF") ||
                   h.starts_with("#!")
               ? 0755
               : 0644;
}

bool CopyFd(int from, int to) {
    char buf[1 << 16];
    if (::lseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    for (;;) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!platform::WriteAll(to, buf, static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

// Carries one update from the creation of the backup folder to its removal. Call open() first,
// then install() or installContent() per file, and finally commit(). After a false result the
// caller runs RollBack, since destruction only closes the descriptors and undoes nothing.
class Transaction {
public:
    Transaction(int installFd, std::optional<int> dieAfter)
        : installFd_(installFd), dieAfter_(dieAfter) {}

    bool open() {
        if (::mkdirat(installFd_, std::string(kBackupFolder).c_str(), 0700) != 0) {
            return false;  // a left-over folder was rolled back before; anything else is odd
        }
        backup_ = platform::OpenFolderBelow(installFd_, kBackupFolder, false, 0700);
        if (!backup_) {
            return false;
        }
        journal_.reset(::openat(backup_.get(), std::string(kJournalFile).c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                                0600));
        return static_cast<bool>(journal_);
    }

    // Installs one staged file; false on any failure (the caller rolls back).
    bool install(int stagingFd, const fs::path& rel) {
        platform::UniqueFd src = OpenFileBelow(stagingFd, rel);
        return src && put(rel, src.get());
    }
    // Installs `content` as `rel` (UpConfig.ini goes in with the files it describes).
    bool installContent(const fs::path& rel, std::string_view content) {
        // An in-memory file lets generated text go through put() with the same journal and backup
        // as a staged file.
        platform::UniqueFd src(::memfd_create("tvlrpc", MFD_CLOEXEC));
        return src && platform::WriteAll(src.get(), content) && put(rel, src.get());
    }

    // Puts the content of `src` in place of `rel`: temporary file beside it (mode of the old
    // file, else 0755 for programs and 0644; the source's time stamps; fsync), the old file
    // linked into the backup folder, the journal line, then the rename.
    bool put(const fs::path& rel, int srcFd) {
        platform::UniqueFd dir = OpenParentBelow(installFd_, rel, true, 0755);
        if (!dir) {
            return false;
        }
        const std::string name = rel.filename().string();
        const std::string temp = TempName(rel);
        struct stat old {};
        const bool replacing = ::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (replacing && !S_ISREG(old.st_mode)) {
            return false;  // a link, folder or device in the way is never written through
        }
        struct stat staged {};
        ::fstat(srcFd, &staged);
        ::unlinkat(dir.get(), temp.c_str(), 0);
        platform::UniqueFd out(::openat(
            dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) {
            return false;
        }
        const mode_t mode = replacing ? (old.st_mode & 07777) : NewFileMode(srcFd);
        const struct timespec times[2] = {staged.st_atim, staged.st_mtim};
        bool ok = CopyFd(srcFd, out.get()) && ::fchmod(out.get(), mode) == 0;
        if (ok && replacing) {
            // Changing the owner may be refused to an ordinary user; EPERM is accepted and the new
            // file then keeps the running user as owner.
            ok = ::fchown(out.get(), old.st_uid, old.st_gid) == 0 || errno == EPERM;
        }
        // The time stamps come after the copy because writing would change the modification time
        // again. The fsync makes the content durable before the rename can expose it.
        ok = ok && ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
        out.reset();
        const std::string backupName = std::to_string(count_);
        const std::string line = replacing ? "R\t" + rel.string() + "\t" + backupName + "\n"
                                           : "N\t" + rel.string() + "\n";
        // The line has to be on disk before the target changes; otherwise a crash could leave a
        // new file that RollBack knows nothing about.
        ok = ok && platform::WriteAll(journal_.get(), line) && ::fsync(journal_.get()) == 0;
        if (ok && replacing) {
            // A hard link keeps the old content without a moment in which the name is missing; it
            // needs the backup folder and the target on one file system.
            ok = ::linkat(dir.get(), name.c_str(), backup_.get(), backupName.c_str(), 0) == 0 &&
                 ::fsync(backup_.get()) == 0;
        }
        if (!ok) {
            ::unlinkat(dir.get(), temp.c_str(), 0);
            return false;
        }
        // Advances for new files too, so replacing, adding and replacing again gives backups "0"
        // and "2". A number is not reused, as linkat refuses an existing name.
        ++count_;
        // The rename swaps the file in one step. If it fails, the temporary file remains for
        // RollBack, which deletes it by name.
        if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
            return false;
        }
        ::fsync(dir.get());
        ++renames_;
        return true;
    }

    bool diesNow() const { return dieAfter_ && renames_ >= *dieAfter_; }

    // Done: the journal goes first, so a crash from here on keeps the new files.
    void commit() {
        // The fsync after unlinking the journal must precede RemoveBackups. Otherwise a crash
        // could bring the journal back with its backups gone, and RollBack would delete the added
        // files while leaving the replaced ones new.
        journal_.reset();
        ::unlinkat(backup_.get(), std::string(kJournalFile).c_str(), 0);
        ::fsync(backup_.get());
        backup_.reset();
        RemoveBackups(installFd_);
    }

private:
    int installFd_;
    std::optional<int> dieAfter_;
    platform::UniqueFd backup_;
    platform::UniqueFd journal_;
    int count_ = 0;
    int renames_ = 0;
};

std::string ReadWhole(const fs::path& file) {
    return platform::ReadWholeFile(file).value_or("");
}

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// The client processes whose program lies in `installDir`.
std::vector<pid_t> ClientsOf(const fs::path& installDir,
                             const std::optional<std::vector<pid_t>>& onlyPids) {
    std::vector<pid_t> mine;
    for (pid_t pid : platform::FindProcessesByName(std::string(kClientProgram), onlyPids)) {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
        // Only the parent folder is compared, so the " (deleted)" that Linux appends to the link
        // of a removed program does not matter. Processes whose link cannot be read are left out.
        if (!ec && SameFolder(exe.parent_path(), installDir)) {
            mine.push_back(pid);
        }
    }
    return mine;
}

}  // namespace

// Normalises the text before judging it: "/opt/x/../tvl/" becomes "/opt/tvl", while "/opt/.."
// becomes "/" and is refused. The folder must also hold the updater's settings file as a regular
// file, so an unrelated folder is turned down.
std::optional<fs::path> ReplacementFolder(std::string_view argument) {
    fs::path folder(argument);
    if (!folder.is_absolute()) {
        return std::nullopt;
    }
    folder = folder.lexically_normal();
    if (folder == "/" || folder.relative_path().empty()) {
        return std::nullopt;
    }
    std::string text = folder.string();
    while (text.size() > 1 && text.ends_with('/')) {
        text.pop_back();
    }
    folder = text;
    struct stat st {};
    if (::stat((folder / settings::kUpdaterFile).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return folder;
}

// Takes no lock, so it must not run beside a replacement whose journal is still growing. False
// means either that the folder could not be opened or that there was nothing to recover.
bool RecoverInterruptedUpdate(const fs::path& installDir) {
    platform::UniqueFd install = OpenFolder(installDir);
    if (!install) {
        return false;
    }
    return RollBack(install.get());
}

ReplaceReport RunReplacement(const ReplaceConfig& config) {
    platform::Clock& clock = config.clock ? *config.clock : platform::RealClock();
    UpdateLog log(config.userDir / kUpdateLogFile, clock);
    ReplaceReport report;

    std::optional<platform::FileLock> lock;
    const auto lockDeadline = clock.now() + config.lockWait;
    while (!(lock = platform::FileLock::TryAcquire(platform::UserLockPath(kLockName)))) {
        if (clock.now() >= lockDeadline) {
            log.write("TVLrpc: 升级程序仍在运行，放弃替换");
            return report;
        }
        clock.sleepFor(std::chrono::milliseconds(100));
    }
    report.lockTaken = true;

    platform::UniqueFd install = OpenFolder(config.installDir);
    platform::UniqueFd user = OpenFolder(config.userDir);
    if (!install || !user) {
        log.write("TVLrpc: 无法打开安装目录或用户目录");
        return report;
    }
    // Has to come before the checks below, which hash installed files, and before open(), which
    // refuses an existing backup folder.
    if (RollBack(install.get())) {
        report.recovered = true;
        log.write("TVLrpc: 上次未完成的替换已还原");
    }

    // The sets to install, each checked whole against the saved list.
    const std::string listText = ReadWhole(config.userDir / kWebFileList);
    bool listTrusted = true;
    if (!config.publicKey.empty()) {
        std::optional<std::string> key = DecodePublicKey(config.publicKey);
        std::string signed_ = listText;
        if (signed_.ends_with("\r\n")) {
            // The signature is checked against the text without one final CR LF, so it has to
            // cover the list in that form.
            signed_.resize(signed_.size() - 2);
        }
        // The file is used as read, without DecodeSignature, so it must hold the 64 raw bytes; a
        // missing one reads as empty and fails.
        const std::string sig = ReadWhole(config.userDir / kListSignature);
        listTrusted = key && VerifyEd25519(*key, signed_, sig);
    }
    const platform::IniDocument list = platform::IniDocument::Parse(listText);
    std::vector<StagedSet> sets;
    const StagedSet candidates[] = {
        {"must", fs::path(kMustStaging), std::string(kMustComplete), std::string(kMustList), {}},
        {"default",
         fs::path(kDefaultStaging),
         std::string(kDefaultComplete),
         std::string(kDefaultList),
         {}},
    };
    for (StagedSet set : candidates) {
        platform::UniqueFd staging =
            platform::OpenFolderBelow(user.get(), set.staging, false, 0700);
        // Without its completion file a set counts as not ready: it is skipped and its folder is
        // left alone, unlike a set that fails the checks.
        if (!staging || !OpenFileBelow(staging.get(), set.completion)) {
            continue;
        }
        bool good = listTrusted;
        for (const ListEntry& e : ReadListSection(list, set.section)) {
            if (!good) {
                break;
            }
            if (IsReplacementKey(e.key)) {
                continue;  // the updater put TVLrpc in place itself
            }
            if (!e.relative || !platform::CheckPathBelow(config.installDir, *e.relative).empty()) {
                good = false;
                break;
            }
            // A staged file must match the list. A file that was not staged must already match in
            // the installation folder; if it is missing there, the empty optional compares unequal
            // and the set fails.
            if (auto staged = UpperMd5Below(staging.get(), *e.relative)) {
                good = *staged == e.expected;
                set.files.push_back(*e.relative);
            } else {
                good = UpperMd5Below(install.get(), *e.relative) == e.expected;
            }
        }
        if (!good) {
            std::error_code ec;
            fs::remove_all(config.userDir / set.staging, ec);  // never follows links inside
            report.droppedSets.push_back(set.name);
            log.write("TVLrpc: 升级文件校验失败，已放弃：" + set.name);
            continue;
        }
        sets.push_back(std::move(set));
    }

    const std::vector<pid_t> clients = ClientsOf(config.installDir, config.onlyPids);
    if (!clients.empty()) {
        platform::KillOptions kill;
        kill.clock = &clock;
        kill.grace = config.killGrace;
        // Limits the kill by name to the processes found above, so clients of another installation
        // keep running.
        kill.onlyPids = clients;
        report.clientsStopped = platform::KillProcessByName(std::string(kClientProgram), kill);
    }

    if (!sets.empty()) {
        Transaction tx(install.get(), config.dieAfterRenames);
        bool ok = tx.open();
        for (const StagedSet& set : sets) {
            platform::UniqueFd staging =
                platform::OpenFolderBelow(user.get(), set.staging, false, 0700);
            for (const fs::path& rel : set.files) {
                if (!ok) {
                    break;
                }
                ok = staging && tx.install(staging.get(), rel);
                if (ok && tx.diesNow()) {
                    return report;  // as if killed here: journal and temporary files stay
                }
                if (!ok) {
                    log.write("TVLrpc: 替换文件失败：" + rel.string());
                }
            }
        }
        if (ok) {
            // The new versions go in with the files, so a rollback takes them back too.
            platform::IniDocument up =
                platform::LoadIniFile(config.installDir / settings::kUpdaterFile);
            for (const StagedSet& set : sets) {
                const platform::IniDocument done =
                    platform::LoadIniFile(config.userDir / set.staging / set.completion);
                const bool must = set.name == "must";
                const settings::Key& key =
                    must ? settings::kMustVersion : settings::kDefaultVersion;
                if (auto version = done.Get(must ? "must" : "Default", key.key)) {
                    up.Set(key.section, key.key, *version);
                }
            }
            ok = tx.installContent(settings::kUpdaterFile, up.Serialize());
        }
        if (ok) {
            // commit() precedes the removal of staging. A crash between them leaves complete sets
            // that a later run can install again; the reverse order could lose both the new files
            // and their source.
            tx.commit();
            for (const StagedSet& set : sets) {
                std::error_code ec;
                fs::remove_all(config.userDir / set.staging, ec);
                report.installedSets.push_back(set.name);
                log.write("TVLrpc: 升级完成：" + set.name);
            }
        } else {
            RollBack(install.get());
            report.rolledBack = true;
            log.write("TVLrpc: 替换失败，已还原原来的文件");
        }
    }

    // Applies whether the files were replaced, rolled back or had no set to install: a client that
    // was stopped is started again.
    if (report.clientsStopped > 0) {
        platform::StartOptions options;
        options.workingDir = config.installDir;
        const std::string program = (config.installDir / kClientProgram).string();
        platform::StartResult started = config.start ? config.start(program, {}, options)
                                                     : platform::StartProgram(program, {}, options);
        report.clientRestarted = static_cast<bool>(started);
    }
    return report;
}

}  // namespace tvl::updater
