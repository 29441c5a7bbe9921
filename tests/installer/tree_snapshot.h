// A recursive picture of a folder (type, mode, owner, size, content, last-write time, link
// target) so a test can say "nothing changed" in one comparison.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace tvl::installer::testing {

// Entries whose relative path starts with `skipPrefix` (when given) are left out.
inline std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root,
                                                       const std::string& skipPrefix = {}) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(root, ec))) {
        return out;
    }
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        struct stat st {};
        ::lstat(p.c_str(), &st);
        std::string d = std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/" +
                        std::to_string(st.st_mtim.tv_sec);
        if (S_ISREG(st.st_mode)) {
            std::string content = platform::testing::ReadText(p);
            d += "/" + std::to_string(content.size()) + "/" +
                 std::to_string(std::hash<std::string>{}(content));
        } else if (S_ISLNK(st.st_mode)) {
            d += "->" + std::filesystem::read_symlink(p, ec).string();
        }
        std::string rel = std::filesystem::relative(p, root, ec).string();
        if (!skipPrefix.empty() && rel.starts_with(skipPrefix)) {
            continue;
        }
        out[rel] = d;
    }
    return out;
}

}  // namespace tvl::installer::testing
