// Whole-file reads and crash-safe whole-file writes, shared by the INI module, the registry store
// and anything else that rewrites a small file in place.
//
// Thread safety: all functions may be called from any thread. Writers of the same path inside
// this process serialise through PathWriteLock so a read-modify-write cycle loses no update.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::platform {

// The whole content of a regular file, or nullopt when it is missing or unreadable.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Replaces `path` with `data`: a temporary file in the same folder is written, flushed to disk
// and renamed over the target, so a crash leaves either the old or the new file. An existing
// file keeps its permission bits; a new one gets `newFileMode`. The folder must exist.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         mode_t newFileMode = 0600);

// Held for the whole read-modify-write of one file. Two locks on the same path (by its absolute,
// normalised spelling) exclude each other within this process.
class PathWriteLock {
public:
    explicit PathWriteLock(const std::filesystem::path& path);
    ~PathWriteLock();
    PathWriteLock(const PathWriteLock&) = delete;
    PathWriteLock& operator=(const PathWriteLock&) = delete;

private:
    std::string key_;
    std::unique_lock<std::mutex> lock_;
};

}  // namespace tvl::platform
