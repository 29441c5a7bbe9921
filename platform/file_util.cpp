/*
 * Reads and replaces whole files through POSIX calls, and keeps a table of per-path mutexes for
 * writers in this process. A replacement goes to a temporary file that is renamed over the target
 * only after every earlier step succeeded. The write functions do not take PathWriteLock
 * themselves; a caller that reads, edits and writes must hold it across all three.
 */
#include "platform/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

namespace tvl::platform {
namespace {

// Loops because write may accept only part of the data; EINTR means nothing was written, so the
// same bytes are tried again.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Flushes the directory entry, so that the rename itself reaches the disk. This is best effort:
// the new file is already in place and errors are ignored.
void SyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The users count covers holders and waiters alike and is guarded by LockTableMutex, not by the
// mutex beside it.
struct LockEntry {
    std::mutex mutex;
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

// Works on spelling alone: "a/../f" and "f" share a key, while a symbolic link and its target do
// not.
std::string LockKey(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    if (ec) {
        abs = path;
    }
    return abs.lexically_normal().string();
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    std::vector<char> buf(64 * 1024);
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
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
        mode = st.st_mode & 07777;
    }
    // The temporary file must sit in the target's folder, as rename cannot cross file systems.
    std::string tmpl = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    // close runs even after a failure, and its own error counts too.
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
        // Counted before waiting on the mutex, so a holder that leaves meanwhile cannot erase the
        // entry.
        ++slot->users;
        entry = slot;
    }
    // The table keeps the entry alive while users > 0, so the mutex outlives this lock.
    lock_ = std::unique_lock(entry->mutex);
}

PathWriteLock::~PathWriteLock() {
    std::mutex* held = lock_.mutex();
    // Released before the table mutex is taken; the entry stays, since this lock is still counted
    // in users.
    lock_.unlock();
    std::lock_guard guard(LockTableMutex());
    auto it = LockTable().find(key_);
    if (it != LockTable().end() && &it->second->mutex == held && --it->second->users == 0) {
        LockTable().erase(it);
    }
}

}  // namespace tvl::platform
