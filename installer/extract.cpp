/*
 * Reads a payload from the installer and writes its entries below two roots, the install folder
 * and the per-user data folder. Free space and paths are checked for the whole list first, so a
 * refusal there stops the run before any entry is written. Entries are then written in order, with
 * the abort, progress and pump hooks called before each one. A failed entry is recorded and the
 * loop goes on.
 */
#include "installer/extract.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>

#include "installer/dos_time.h"
#include "platform/confined_files.h"
#include "platform/folders.h"
#include "platform/log.h"

namespace tvl::installer {
namespace {

using platform::FileOwner;
using platform::UniqueFd;

constexpr mode_t kProgramFolderMode = 0755;
constexpr mode_t kUserFolderMode = 0700;

// The whole entry name is compared, ignoring case: Config.INI matches, sub/config.ini does not. A
// match only protects a file that already exists; otherwise the entry is written as usual.
bool IsKeptSettingsFile(const std::string& name) {
    return ::strcasecmp(name.c_str(), "config.ini") == 0 ||
           ::strcasecmp(name.c_str(), "login.ini") == 0;
}

// The nearest existing folder at or above `path`.
std::filesystem::path ExistingAncestor(std::filesystem::path path) {
    std::error_code ec;
    // statvfs needs a path that exists, and the target may not have been created yet: for /opt/a/b
    // with only /opt present this returns /opt. The parent test ends the loop at the root, which
    // is its own parent.
    while (!path.empty() && !std::filesystem::exists(path, ec)) {
        std::filesystem::path parent = path.parent_path();
        if (parent == path) {
            break;
        }
        path = parent;
    }
    return path.empty() ? std::filesystem::path("/") : path;
}

std::string CheckFreeSpace(const Payload& payload, const ExtractTarget& target) {
    // Keyed by file system, so when both roots lie on the same one their needs are added up before
    // the comparison.
    std::map<unsigned long, std::pair<std::uint64_t, std::uint64_t>> needByFs;  // need, free
    for (const PayloadEntry& e : payload.index.entries) {
        std::filesystem::path base =
            ExistingAncestor(e.isAppData() ? target.appDataDir : target.installDir);
        struct statvfs vfs {};
        if (::statvfs(base.c_str(), &vfs) != 0) {
            continue;
        }
        auto& slot = needByFs[vfs.f_fsid];
        // Two entries of 10000 bytes count as 28192. Space held by files about to be replaced is
        // not credited.
        slot.first += e.size + 4096;
        slot.second = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }
    for (const auto& [fs, slot] : needByFs) {
        if (slot.first > slot.second) {
            return "not enough free disk space (" + std::to_string(slot.first / (1024 * 1024) + 1) +
                   " MiB needed)";
        }
    }
    return {};
}

struct Destination {
    std::filesystem::path base;
    mode_t folderMode = kProgramFolderMode;
    std::optional<FileOwner> owner;  // given to what is created (root for a user)
    bool asUser = false;             // written by a child running as the user
};

// The values must not be negative, because WriteEntryAs takes a negative result from RunAsUser as
// a failure.
enum EntryOutcome { kWritten = 0, kFailed = 1, kKept = 2 };

// Writes one file below its destination; runs as the user for per-user destinations.
int WriteEntry(const Destination& dest, const std::filesystem::path& relative,
               std::string_view content, std::uint32_t stamp, bool keepExisting) {
    if (!platform::CreateDirectories(dest.base, dest.folderMode)) {
        return kFailed;
    }
    // Later steps work from this descriptor rather than the path, so they stay with the same
    // folder even if the path is renamed meanwhile.
    UniqueFd base(::open(dest.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base) {
        return kFailed;
    }
    if (dest.owner) {
        struct stat st {};
        // Only a base owned by root is handed over; one that already belongs to another user keeps
        // its owner.
        if (::fstat(base.get(), &st) == 0 && st.st_uid == 0) {
            if (::fchown(base.get(), dest.owner->uid, dest.owner->gid) != 0) {
                return kFailed;
            }
        }
    }
    UniqueFd dir = platform::OpenFolderBelow(base.get(), relative.parent_path(), true,
                                             dest.folderMode, dest.owner);
    if (!dir) {
        return kFailed;
    }
    std::string leaf = relative.filename().string();
    if (keepExisting && platform::ExistsIn(dir.get(), leaf)) {
        return kKept;
    }
    std::optional<std::time_t> when;
    // A zero stamp and a stamp naming no real date both leave the time unset, and the file is
    // still written.
    if (stamp != 0) {
        when = DosStampToUnix(stamp);
    }
    return platform::ReplaceFileIn(dir.get(), leaf, content, ContentMode(content), when, dest.owner)
               ? kWritten
               : kFailed;
}

int WriteEntryAs(const Destination& dest, const std::filesystem::path& relative,
                 std::string_view content, std::uint32_t stamp, bool keepExisting,
                 const std::optional<platform::UserIdentity>& user) {
    if (dest.asUser && user) {
        int rc = platform::RunAsUser(
            *user, [&] { return WriteEntry(dest, relative, content, stamp, keepExisting); });
        return rc < 0 ? kFailed : rc;
    }
    return WriteEntry(dest, relative, content, stamp, keepExisting);
}

}  // namespace

std::string ProgressLabel(int percent) {
    return "正在安装..." + std::to_string(percent) + "%";
}

mode_t ContentMode(std::string_view content) {
    // The literal is split because a hex escape takes in every hex digit after it, and the E would
    // be read as part of the number.
    if (content.starts_with("\x7f"
                            "ELF") ||
        content.starts_with("#!")) {
        return 0755;
    }
    return 0644;
}

ExtractResult ExtractPayload(const ByteSource& installer, const ExtractTarget& target,
                             const ExtractSinks& sinks, const ReadLimits& limits) {
    if (sinks.pump) {
        sinks.pump();
    }
    ReadResult<Payload> payload = ReadPayload(installer, limits);
    if (sinks.pump) {
        sinks.pump();
    }
    if (!payload) {
        ExtractResult r;
        r.error = payload.error;
        return r;
    }
    return ExtractEntries(*payload.value, target, sinks);
}

ExtractResult ExtractEntries(const Payload& payload, const ExtractTarget& target,
                             const ExtractSinks& sinks) {
    ExtractResult result;
    const std::vector<PayloadEntry>& entries = payload.index.entries;

    Destination program{target.installDir, kProgramFolderMode, std::nullopt, false};
    Destination perUser{target.appDataDir, kUserFolderMode, std::nullopt, false};
    // With a user given, program files are written by this process and handed to that user, while
    // per-user files are written under the user's own identity. Without one, this process writes
    // both and changes no owner.
    if (target.user) {
        program.owner = FileOwner{target.user->uid, target.user->gid};
        perUser.asUser = true;
    }

    // Before the first write: room for everything, and no link or file where a folder goes.
    if (std::string why = CheckFreeSpace(payload, target); !why.empty()) {
        result.error = why;
        return result;
    }
    for (const PayloadEntry& e : entries) {
        const Destination& d = e.isAppData() ? perUser : program;
        if (std::string why = platform::CheckPathBelow(d.base, e.relative); !why.empty()) {
            result.error = "安装被终止 (install stopped): " + why;
            return result;
        }
    }

    std::string log;
    const Destination* last = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PayloadEntry& e = entries[i];
        // Stopping here leaves the entries already written in place and skips the log.
        if (sinks.aborted && sinks.aborted()) {
            result.status = ExtractStatus::Aborted;
            return result;
        }
        int percent = ProgressPercent(i, entries.size());
        if (sinks.progress) {
            sinks.progress(percent, ProgressLabel(percent));
        }
        if (sinks.pump) {
            sinks.pump();
        }
        const Destination& d = e.isAppData() ? perUser : program;
        last = &d;
        // The name is logged before the write, so failed and kept entries are listed too.
        log += e.name;
        log += "\r\n";
        int outcome = WriteEntryAs(d, e.relative, payload.content(e), e.stamp,
                                   IsKeptSettingsFile(e.name), target.user);
        if (outcome == kFailed) {
            std::string text = (d.base / e.relative).string() + std::string(kEntryFailedSuffix);
            platform::DebugLog(text);
            result.failedEntries.push_back(e.name);
            if (sinks.entryFailed) {
                sinks.entryFailed(text);
            }
        }
    }
    // The log goes to the root of the last entry's destination, under the same identity as that
    // entry. An empty payload leaves the pointer null and writes no log.
    if (last != nullptr) {
        int outcome = WriteEntryAs(*last, std::string(kInstallLogName), log, 0, false, target.user);
        if (outcome == kFailed) {
            platform::DebugLog("Install.log not written in " + last->base.string());
        }
        result.logFile = last->base / kInstallLogName;
    }
    // Done means the loop reached its end, not that each file was written; callers have to look at
    // failedEntries for that.
    result.status = ExtractStatus::Done;
    return result;
}

}  // namespace tvl::installer
