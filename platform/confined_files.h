// File writes below a folder that never leave it: each folder on the way is opened with
// openat + O_NOFOLLOW, so a link put in place of a folder stops the write instead of being
// followed; files are replaced through a temporary file and rename. Shared by the installer
// and the updater (paths that come from a container or a file list).
//
// Thread safety: any thread; functions hold no state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::platform {

// A descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            reset(o.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Writes all of `data`, going on after short writes and EINTR; false on an error. Only calls
// write(2), so a forked child may use it.
bool WriteAll(int fd, const void* data, std::size_t size);
inline bool WriteAll(int fd, std::string_view data) {
    return WriteAll(fd, data.data(), data.size());
}
// Opens a regular file for reading (close-on-exec) and gives its size; invalid for anything else.
UniqueFd OpenRegularFile(const std::filesystem::path& path, std::uint64_t& size);
// Reads exactly `length` bytes at `offset` (pread); false when they are not all there.
bool ReadExactlyAt(int fd, std::uint64_t offset, std::size_t length, char* out);

// Owner given to created folders and written files (root installing for a user).
struct FileOwner {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Opens the folder `relative` below the open folder `base` one part at a time, never following
// a link. With `create`, missing parts are made with `mode` (and given to `owner`). An invalid
// descriptor with errno set on failure: ENOTDIR or ELOOP when a part is a file or a link.
UniqueFd OpenFolderBelow(int base, const std::filesystem::path& relative, bool create, mode_t mode,
                         const std::optional<FileOwner>& owner = std::nullopt);

// Checks, without writing, that every existing part of the folder of `relative` below `base`
// is a real folder and that `relative` itself is not a folder. Empty when fine, else why not.
std::string CheckPathBelow(const std::filesystem::path& base,
                           const std::filesystem::path& relative);

// True when `name` exists in the open folder `dir` as anything, a dangling link included.
bool ExistsIn(int dir, const std::string& name);

// Replaces `name` in the open folder `dir` with `content`: temporary file, write, mode, owner,
// fsync, last-write time, rename. On failure the old file stays whole and the temporary file
// is gone; errno tells why.
bool ReplaceFileIn(int dir, const std::string& name, std::string_view content, mode_t mode,
                   std::optional<std::time_t> lastWrite = std::nullopt,
                   const std::optional<FileOwner>& owner = std::nullopt);

}  // namespace tvl::platform
