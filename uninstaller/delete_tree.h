// Removing a folder tree without ever leaving it: the tree is walked through descriptors
// (openat with O_NOFOLLOW | O_DIRECTORY, unlinkat), so a link met anywhere is removed as a link
// and never followed, and a folder on another file system (a mount) is left alone.
//
// Thread safety: any thread; a DeleteReport belongs to one caller.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvl::uninstaller {

// What could not be removed: the first paths (with the reason) and how many in all.
class DeleteReport {
public:
    static constexpr std::size_t kKept = 20;

    void Failed(const std::filesystem::path& path, int error);
    void Failed(const std::filesystem::path& path, const std::string& why);
    void Merge(const DeleteReport& other);
    bool ok() const { return count_ == 0; }
    std::size_t count() const { return count_; }
    const std::vector<std::string>& first() const { return first_; }

private:
    std::vector<std::string> first_;
    std::size_t count_ = 0;
};

// A file never deleted by the walk: the running uninstaller itself (by device and inode, so
// another spelling of its path is still recognised).
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Removes `folder` with everything below it. Missing: the skip line is logged and true comes
// back. A link (or a file) in its place is removed as such. Each failure goes to `report`;
// true when `folder` is gone afterwards.
bool DeleteFolderTree(const std::filesystem::path& folder, DeleteReport& report,
                      const std::optional<FileIdentity>& keep = std::nullopt);

}  // namespace tvl::uninstaller
