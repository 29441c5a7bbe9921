// Test helpers for radio files, beside the platform sandbox (TempDir, ReadText, WriteText).
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace tvl::platform::testing {

// Replaces the file the way writers of radio files must: a new file renamed over the old one.
inline void ReplaceText(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path tmp = path.string() + ".new";
    WriteText(tmp, text);
    std::filesystem::rename(tmp, path);
}

inline ino_t InodeOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace tvl::platform::testing
