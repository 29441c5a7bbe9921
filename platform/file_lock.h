// Advisory whole-file locks (flock) that keep two copies of a program, or two programs of the
// system, apart: the installer, the updater and the uninstaller take the machine lock of the
// installation; single-instance checks take a per-user lock. The lock file's descriptor is
// close-on-exec, so a started program never holds our lock; the kernel drops the lock when the
// process ends, however it ends.
//
// Thread safety: a FileLock object belongs to one thread; locks are per open file, so two
// FileLocks on one path exclude each other even within one process.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tvl::platform {

class FileLock {
public:
    // Takes the lock without waiting; nullopt when another holder has it or the file cannot be
    // opened (its folder is created, owner-only, when missing).
    static std::optional<FileLock> TryAcquire(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    int fd() const { return fd_; }

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// A per-user lock file: RuntimeDir()/<name>.
std::filesystem::path UserLockPath(std::string_view name);
// A machine-wide lock file: <machine root>/run/lock/tavrinnet/<name>.
std::filesystem::path MachineLockPath(std::string_view name);

}  // namespace tvl::platform
