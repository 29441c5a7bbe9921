// TVLrpc's work: puts the staged sets into the installation folder. Contract (docs/updater.md):
// the folder must be absolute, not "/", and hold "UpConfig.ini"; the updater's lock is taken
// (waiting up to 30 s); the client processes of that folder are stopped; each set with a
// completion file (must, then default) is checked against the saved list (every staged file's
// MD5, and the list's signature when a key is set) or dropped; the checked files are installed
// in one transaction with a journal in "UpdateBackUp/" that is rolled back on any failure, and
// at the next start after a crash; then "UpConfig.ini" records the new versions and the staging
// goes; a stopped client is started again.
//
// Not thread safe; the program's one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"

namespace tvl::updater {

inline constexpr std::string_view kBackupFolder = "UpdateBackUp";
inline constexpr std::string_view kJournalFile = "journal";
inline constexpr std::string_view kClientProgram = "tavrinnet";

// The installation folder from TVLrpc's argument; nullopt when it is not absolute, is "/", or
// holds no "UpConfig.ini".
std::optional<std::filesystem::path> ReplacementFolder(std::string_view argument);

struct ReplaceConfig {
    std::filesystem::path installDir;
    std::filesystem::path userDir;  // AppDataDir()/tavrinnet
    std::string publicKey;          // updatePublicKey; empty: lists unsigned
    platform::Clock* clock = nullptr;
    platform::Clock::Duration lockWait = std::chrono::seconds(30);
    platform::Clock::Duration killGrace = std::chrono::seconds(10);
    // Test seams: the processes looked at, how the client is started again, and a simulated
    // crash (the run stops dead after this many renames, journal and temporary files left).
    std::optional<std::vector<pid_t>> onlyPids;
    std::function<platform::StartResult(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const platform::StartOptions& options)>
        start;
    std::optional<int> dieAfterRenames;
};

struct ReplaceReport {
    bool lockTaken = false;
    bool recovered = false;  // an interrupted earlier run was rolled back first
    std::vector<std::string> installedSets;
    std::vector<std::string> droppedSets;
    bool rolledBack = false;
    int clientsStopped = 0;
    bool clientRestarted = false;
    bool installed() const { return !installedSets.empty(); }
};

ReplaceReport RunReplacement(const ReplaceConfig& config);

// Rolls back what the journal below `installDir` records; true when there was one.
bool RecoverInterruptedUpdate(const std::filesystem::path& installDir);

}  // namespace tvl::updater
