#include "platform/confined_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tvl::platform {
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

UniqueFd OpenRegularFile(const std::filesystem::path& path, std::uint64_t& size) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        fd.reset();
    }
    size = fd ? static_cast<std::uint64_t>(st.st_size) : 0;
    return fd;
}

bool ReadExactlyAt(int fd, std::uint64_t offset, std::size_t length, char* out) {
    while (length > 0) {
        ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        out += n;
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

UniqueFd OpenFolderBelow(int base, const std::filesystem::path& relative, bool create, mode_t mode,
                         const std::optional<FileOwner>& owner) {
    UniqueFd current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (!current) {
        return current;
    }
    for (const std::filesystem::path& part : relative) {
        std::string name = part.string();
        if (name.empty() || name == "." || name == "/") {
            continue;
        }
        if (name == "..") {
            errno = EINVAL;
            return UniqueFd();
        }
        bool made = false;
        if (create) {
            if (::mkdirat(current.get(), name.c_str(), mode) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                return UniqueFd();
            }
        }
        UniqueFd next(
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return next;
        }
        if (made) {
            ::fchmod(next.get(), mode);  // the umask must not narrow it
            if (owner && ::fchown(next.get(), owner->uid, owner->gid) != 0) {
                return UniqueFd();
            }
        }
        current = std::move(next);
    }
    return current;
}

std::string CheckPathBelow(const std::filesystem::path& base,
                           const std::filesystem::path& relative) {
    UniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        if (errno == ENOENT) {
            return {};
        }
        return base.string() + " is not a folder";
    }
    std::filesystem::path walked = base;
    std::filesystem::path folder = relative.parent_path();
    for (const std::filesystem::path& part : folder) {
        walked /= part;
        UniqueFd next(
            ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            if (errno == ENOENT) {
                return {};
            }
            return walked.string() + " is a link or not a folder";
        }
        dir = std::move(next);
    }
    struct stat st {};
    if (::fstatat(dir.get(), relative.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode)) {
        return (base / relative).string() + " is a folder";
    }
    return {};
}

bool ExistsIn(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReplaceFileIn(int dir, const std::string& name, std::string_view content, mode_t mode,
                   std::optional<std::time_t> lastWrite, const std::optional<FileOwner>& owner) {
    static std::atomic<unsigned> counter{0};
    std::string temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = "." + name + ".tvl-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1));
        fd.reset(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600));
        if (!fd && errno != EEXIST) {
            return false;
        }
    }
    if (!fd) {
        return false;
    }
    bool ok = WriteAll(fd.get(), content) && ::fchmod(fd.get(), mode) == 0 &&
              (!owner || ::fchown(fd.get(), owner->uid, owner->gid) == 0) && ::fsync(fd.get()) == 0;
    if (ok && lastWrite) {
        struct timespec times[2] = {{*lastWrite, 0}, {*lastWrite, 0}};
        ok = ::futimens(fd.get(), times) == 0;
    }
    int saved = errno;
    fd.reset();
    if (ok && ::renameat(dir, temp.c_str(), dir, name.c_str()) == 0) {
        return true;
    }
    saved = ok ? errno : saved;
    ::unlinkat(dir, temp.c_str(), 0);
    errno = saved;
    return false;
}

}  // namespace tvl::platform
