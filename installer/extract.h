// Writes the entries of a payload container into their folders.
//
// Everything is checked before the first write: the container (payload_reader.h), the free
// space, and that no folder on the way to an entry is a link or a file. Each file is written
// to a temporary file beside it, flushed, stamped and renamed over the old one, so a failed
// write leaves the old file whole and a running program is replaced without ETXTBSY. Folders
// below a destination are opened with O_NOFOLLOW, one level at a time.
//
// Not thread safe; runs on the installer's one thread, pumping its messages through the sinks.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installer/payload_reader.h"
#include "platform/run_as_user.h"

namespace tvl::installer {

inline constexpr std::string_view kInstallLogName = "Install.log";
inline constexpr std::string_view kEntryFailedSuffix = "覆盖失败";

struct ExtractTarget {
    std::filesystem::path installDir;  // entries of any kind but "appdata"
    std::filesystem::path appDataDir;  // "appdata" entries
    // Root installing for a desktop user: the installation folder and its files are given to
    // this user, and "appdata" entries are written by a child running as the user.
    std::optional<platform::UserIdentity> user;
};

// How extraction talks to its window (each may be empty).
struct ExtractSinks {
    std::function<void()> pump;     // keep the window alive
    std::function<bool()> aborted;  // read before each entry
    std::function<void(int percent, const std::string& label)> progress;
    std::function<void(const std::string& text)> entryFailed;  // "<folder>/<name>覆盖失败"
};

enum class ExtractStatus {
    Done,     // every entry reached; the install log is written
    Aborted,  // stopped before an entry; files already written stay; no log
    Failed,   // nothing written: see `error`
};

struct ExtractResult {
    ExtractStatus status = ExtractStatus::Failed;
    std::string error;
    std::vector<std::string> failedEntries;  // entries whose write failed (extraction went on)
    std::filesystem::path logFile;
};

ExtractResult ExtractPayload(const ByteSource& installer, const ExtractTarget& target,
                             const ExtractSinks& sinks, const ReadLimits& limits = {});

// Writes an already read payload (the checks of the container are done).
ExtractResult ExtractEntries(const Payload& payload, const ExtractTarget& target,
                             const ExtractSinks& sinks);

// The label shown beside the bar for a percentage: "正在安装...38%".
std::string ProgressLabel(int percent);

// File mode of an extracted file: 0755 for an ELF image or a "#!" script, else 0644.
mode_t ContentMode(std::string_view content);

}  // namespace tvl::installer
