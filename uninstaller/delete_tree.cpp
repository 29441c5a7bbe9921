/*
 * Deletes a folder tree depth first and gathers what could not be deleted. DeleteFolderTree
 * settles what stands at the path, opens it and hands the descriptor to EmptyFolder, which
 * recurses with the same Walk, so one device number, one spared file and one report serve the
 * whole tree. A failure does not stop the walk: it is reported where it happens, and false travels
 * up so that the folders above stay without a second report. A folder is emptied first, then its
 * descriptor is closed, then the folder itself is removed.
 */
#include "uninstaller/delete_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/confined_files.h"
#include "platform/log.h"

namespace tvl::uninstaller {

namespace fs = std::filesystem;
using platform::UniqueFd;

void DeleteReport::Failed(const fs::path& path, int error) {
    Failed(path, std::string(std::strerror(error)));
}

// Each call logs and counts, but only the first kKept reasons are stored: after 25 failures
// first() holds 20 lines and count() gives 25.
void DeleteReport::Failed(const fs::path& path, const std::string& why) {
    platform::DebugLog("删除失败: " + path.string() + " (" + why + ")");
    if (first_.size() < kKept) {
        first_.push_back(path.string() + " (" + why + ")");
    }
    ++count_;
}

// Adds the other report's full count, not the number of lines copied: 15 failures here and 10
// there leave 20 lines and a count of 25. Nothing is logged again, since Failed() did that when
// the failure happened.
void DeleteReport::Merge(const DeleteReport& other) {
    for (const std::string& line : other.first_) {
        if (first_.size() < kKept) {
            first_.push_back(line);
        }
    }
    count_ += other.count_;
}

// lstat gives a link its own identity, not its target's. An empty or missing path gives nullopt,
// which as `keep` spares no file.
std::optional<FileIdentity> IdentityOf(const fs::path& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino};
}

namespace {

struct Walk {
    // Device of the top folder; a subfolder with another number is a mount and is not entered.
    dev_t dev = 0;
    std::optional<FileIdentity> keep;
    DeleteReport* report = nullptr;
};

// Empties the open folder `dir` (at `path`, for messages). False when something stayed.
bool EmptyFolder(int dir, const fs::path& path, const Walk& walk) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so the stream gets a
    // duplicate and `dir` stays usable for the calls below.
    int listFd = ::dup(dir);
    DIR* d = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (d == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        walk.report->Failed(path, errno);
        return false;
    }
    bool ok = true;
    // Names are collected first: unlinking while reading the same stream may skip entries.
    std::vector<std::pair<std::string, unsigned char>> names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(e->d_name, e->d_type);
    }
    ::closedir(d);
    for (const auto& [name, type] : names) {
        bool isDir = type == DT_DIR;
        struct stat st {};
        // The listed type is enough for a plain file. A stat is needed when the type is unknown,
        // when a folder's device must be compared, or when a file must be compared with `keep`.
        if (type == DT_UNKNOWN || isDir || walk.keep) {
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // An entry that vanished since the listing counts as deleted.
                if (errno != ENOENT) {
                    walk.report->Failed(path / name, errno);
                    ok = false;
                }
                continue;
            }
            isDir = S_ISDIR(st.st_mode);
        }
        if (isDir) {
            if (st.st_dev != walk.dev) {
                walk.report->Failed(path / name, "another file system");
                ok = false;
                continue;
            }
            // If the name has turned into a link since the stat, O_NOFOLLOW makes this open fail
            // instead of leading out of the tree.
            UniqueFd sub(
                ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub) {
                walk.report->Failed(path / name, errno);
                ok = false;
                continue;
            }
            // The reason was recorded further down; the siblings are still processed.
            if (!EmptyFolder(sub.get(), path / name, walk)) {
                ok = false;
                continue;
            }
            sub.reset();
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                walk.report->Failed(path / name, errno);
                ok = false;
            }
            continue;
        }
        // Sparing this file is no failure, so nothing is reported, yet `ok` turns false because
        // its folder cannot be removed. DeleteFolderTree may therefore return false with an empty
        // report.
        if (walk.keep && FileIdentity{st.st_dev, st.st_ino} == *walk.keep) {
            ok = false;  // our own file: the self-delete step takes it
            continue;
        }
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            walk.report->Failed(path / name, errno);
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool DeleteFolderTree(const fs::path& folder, DeleteReport& report,
                      const std::optional<FileIdentity>& keep) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            platform::DebugLog("删除游戏:准备删除目录[" + folder.string() +
                               "]不存在,执行跳过操作!");
            return true;
        }
        report.Failed(folder, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        // A link (or a file) where the folder was: removed itself, its target untouched.
        if (::unlink(folder.c_str()) != 0) {
            report.Failed(folder, errno);
            return false;
        }
        platform::DebugLog("删除文件夹:" + folder.string() + " 成功!");
        return true;
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        report.Failed(folder, errno);
        return false;
    }
    Walk walk{st.st_dev, keep, &report};
    bool emptied = EmptyFolder(dir.get(), folder, walk);
    dir.reset();
    if (!emptied) {
        return false;
    }
    if (::rmdir(folder.c_str()) != 0) {
        report.Failed(folder, errno);
        return false;
    }
    platform::DebugLog("删除文件夹:" + folder.string() + " 成功!");
    return true;
}

}  // namespace tvl::uninstaller
