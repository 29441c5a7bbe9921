// Whole-file reads and crash-safe whole-file writes, shared by the INI module, the registry store
// and anything else that rewrites a small file in place.
//
// Thread safety: all functions may be called from any thread. Writers of the same path serialise
// through PathWriteLock (threads of this process and other processes alike) so a
// read-modify-write cycle loses no update.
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

// A whole-file read that tells a missing file (nothing to keep) from one that exists but cannot
// be read (its content is unknown and must not be replaced).
struct FileText {
    enum class Status { Ok, Missing, Unreadable };
    Status status = Status::Missing;
    std::string text;  // the content when ok
};
FileText ReadFileText(const std::filesystem::path& path);

// Test seam: the open(2) that reads use (nullptr restores the real one), so a test can make a
// file unreadable where it runs as root. Returns a descriptor, or -1 with errno set.
using ReadOpener = int (*)(const char* path, int flags);
void SetReadOpenerForTests(ReadOpener opener);

// Replaces `path` with `data`: a temporary file in the same folder is written, flushed to disk
// and renamed over the target, so a crash leaves either the old or the new file. An existing
// file keeps its permission bits; a new one gets `newFileMode`. The folder must exist.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         mode_t newFileMode = 0600);

// Held for the whole read-modify-write of one file. Two locks on the same path (by its absolute,
// normalised spelling) exclude each other within this process; across processes, the lock also
// holds an advisory flock(2) on the file's folder (when the folder exists), so the client and
// the command-line tool writing the same settings file never lose each other's keys. Never hold
// two of these on files of one folder in one thread.
class PathWriteLock {
public:
    explicit PathWriteLock(const std::filesystem::path& path);
    ~PathWriteLock();
    PathWriteLock(const PathWriteLock&) = delete;
    PathWriteLock& operator=(const PathWriteLock&) = delete;

private:
    std::string key_;
    std::unique_lock<std::mutex> lock_;
    int folderFd_ = -1;
};

}  // namespace tvl::platform
