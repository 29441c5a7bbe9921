#include "updater/confined_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/md5.h"

namespace tvl::updater {

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

platform::UniqueFd OpenFolder(const std::filesystem::path& folder) {
    return platform::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

platform::UniqueFd OpenParentBelow(int base, const std::filesystem::path& relative, bool create,
                                   mode_t mode) {
    return platform::OpenFolderBelow(base, relative.parent_path(), create, mode);
}

platform::UniqueFd OpenFileBelow(int base, const std::filesystem::path& relative) {
    platform::UniqueFd dir = OpenParentBelow(base, relative, false);
    if (!dir) {
        return {};
    }
    platform::UniqueFd fd(::openat(dir.get(), relative.filename().c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        fd.reset();
    }
    return fd;
}

std::optional<std::string> UpperMd5Below(int base, const std::filesystem::path& relative) {
    platform::UniqueFd fd = OpenFileBelow(base, relative);
    if (!fd) {
        return std::nullopt;
    }
    return UpperMd5OfFd(fd.get());
}

std::string UpperMd5OfFd(int fd) {
    if (::lseek(fd, 0, SEEK_SET) == 0) {
        if (auto digest = platform::Md5HexOfFd(fd)) {
            return Upper(*digest);
        }
    }
    return Upper(platform::Md5Hex(""));
}

}  // namespace tvl::updater
