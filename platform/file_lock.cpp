/*
 * Takes exclusive flock locks without waiting and ties each one to a movable object that owns the
 * descriptor, so closing that descriptor gives the lock up.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"

namespace tvl::platform {

std::optional<FileLock> FileLock::TryAcquire(const std::filesystem::path& path) {
    CreateDirectories(path.parent_path(), 0755);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return std::nullopt;
    }
    int rc = 0;
    // Only an interrupting signal is retried; a lock held elsewhere ends the loop at once.
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) {
    // -1 marks an object without a lock, so the moved-from destructor does not close the
    // descriptor now owned here.
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::filesystem::path UserLockPath(std::string_view name) {
    return RuntimeDir() / name;
}

std::filesystem::path MachineLockPath(std::string_view name) {
    return MachinePath("run/lock/tavrinnet") / name;
}

}  // namespace tvl::platform
