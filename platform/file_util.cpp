/*
 * Reads whole files, replaces them through a temporary file and a rename, and serialises writers
 * of one path. A writer's lock has two layers: a reference-counted mutex from a process-wide
 * table, for threads, and then a flock on the containing folder, for other processes. The read and
 * write functions take no lock themselves, so a caller that reads, edits and writes back must hold
 * a PathWriteLock around the whole cycle.
 */
#include "platform/file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "platform/confined_files.h"

namespace tvl::platform {
namespace {

std::atomic<ReadOpener> gReadOpener{nullptr};

int OpenForReading(const char* path, int flags) {
    if (ReadOpener opener = gReadOpener.load())
        return opener(path, flags);
    return ::open(path, flags);
}

// Flushing the folder makes the rename itself durable, since fsync on the file covers its content
// but not its directory entry. This is best effort: the result does not change what the writer
// returns.
void SyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct LockEntry {
    std::mutex mutex;
    // Holders plus waiters, guarded by the table mutex and not by the mutex in this entry.
    int users = 0;
};

std::mutex& LockTableMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<LockEntry>>& LockTable() {
    static std::map<std::string, std::shared_ptr<LockEntry>> table;
    return table;
}

std::string LockKey(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) {
        abs = path;
    }
    // "a/../b.ini" and "b.ini" give the same key. Symbolic links are not resolved, so a linked
    // spelling gets a key of its own.
    return abs.lexically_normal().string();
}

}  // namespace

void SetReadOpenerForTests(ReadOpener opener) {
    gReadOpener.store(opener);
}

FileText ReadFileText(const std::filesystem::path& path) {
    FileText result;
    // Set first so that each early return below reports Unreadable unless it has proved something
    // else.
    result.status = FileText::Status::Unreadable;
    const int fd = OpenForReading(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            result.status = FileText::Status::Missing;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    std::vector<char> buf(64 * 1024);
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            // A partial read must not pass for content, so what was gathered so far is dropped.
            result.text.clear();
            return result;
        }
        if (n == 0) {
            break;
        }
        result.text.append(buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.status = FileText::Status::Ok;
    return result;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    FileText read = ReadFileText(path);
    if (read.status != FileText::Status::Ok) {
        return std::nullopt;
    }
    return std::move(read.text);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         mode_t newFileMode) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    mode_t mode = newFileMode;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            return false;
        }
        // The replacement is a new file, so the old permission bits have to be copied over or the
        // rename would lose them.
        mode = st.st_mode & 07777;
    }
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    // close runs even after a failed step, and its own error counts, as a write error may surface
    // only there.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(name.data(), path.c_str()) == 0) {
        SyncFolder(folder);
        return true;
    }
    ::unlink(name.data());
    return false;
}

PathWriteLock::PathWriteLock(const std::filesystem::path& path) : key_(LockKey(path)) {
    std::shared_ptr<LockEntry> entry;
    {
        std::lock_guard guard(LockTableMutex());
        auto& slot = LockTable()[key_];
        if (!slot) {
            slot = std::make_shared<LockEntry>();
        }
        // Counted before waiting on the entry's mutex, so the current holder cannot erase the
        // entry. The table mutex is let go before that wait, because the holder's destructor needs
        // it.
        ++slot->users;
        entry = slot;
    }
    // The table keeps the entry alive while users > 0, so the mutex outlives this lock.
    lock_ = std::unique_lock(entry->mutex);
    // Other processes: the file itself is replaced by rename, so the lock sits on its folder.
    const std::filesystem::path folder = std::filesystem::path(key_).parent_path();
    folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ >= 0) {
        while (::flock(folderFd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

PathWriteLock::~PathWriteLock() {
    if (folderFd_ >= 0)
        ::close(folderFd_);  // releases the flock
    std::mutex* held = lock_.mutex();
    // Unlocked before the table is touched, since the erase below may destroy the mutex. This
    // lock's own count keeps the entry alive until then.
    lock_.unlock();
    std::lock_guard guard(LockTableMutex());
    auto it = LockTable().find(key_);
    if (it != LockTable().end() && &it->second->mutex == held && --it->second->users == 0) {
        LockTable().erase(it);
    }
}

}  // namespace tvl::platform
