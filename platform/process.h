// Starting and stopping other programs.
//
// StartProgram: detached (own session, reaped by us at once through a double fork, so no zombie
// is left and the program outlives us), argument vector without any shell, optional working
// folder, optional user to drop to, none of our descriptors beyond 0-2 inherited (stdin is
// /dev/null). A program name without "/" is looked up in PATH.
//
// KillProcessByName: the processes whose executable's file name (from /proc/PID/exe) is exactly
// `name`, or "name (deleted)" after an update replaced the file; never this process. Each gets
// SIGTERM through a pidfd; those still alive after the grace time (on the injected clock) get
// SIGKILL.
//
// Thread safety: any thread; StartProgram forks, so keep the caller's other threads out of
// locks the child might need (the child only calls async-signal-safe functions).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/run_as_user.h"

namespace tvl::platform {

struct StartOptions {
    std::filesystem::path workingDir;  // empty: ours
    std::optional<UserIdentity> user;  // drop to this user first (root only)
    // Variables set (or, with an empty value and `unset`, removed) for the program.
    std::vector<std::pair<std::string, std::string>> environment;
    // stdout and stderr to /dev/null too: the program keeps none of our descriptors (a
    // replacement program outlives the pipe its starter may write to).
    bool nullOutput = false;
};

struct StartResult {
    pid_t pid = -1;  // of the started program
    int error = 0;   // errno of the failed step (chdir, exec, ...), 0 on success
    explicit operator bool() const { return pid > 0 && error == 0; }
};

// argv[0] is `program` as given.
StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options = {});

struct KillOptions {
    Clock* clock = nullptr;                           // RealClock() when null
    Clock::Duration grace = std::chrono::seconds(2);  // SIGTERM to SIGKILL
    Clock::Duration poll = std::chrono::milliseconds(50);
    // Test seam: look only at these pids instead of every process.
    std::optional<std::vector<pid_t>> onlyPids;
};

// The file name of a process's executable ("tavrinnet", "tavrinnet (deleted)"), empty when
// unknown (gone, or not ours to look at).
std::string ExecutableName(pid_t pid);
// The pids whose executable name is `name` or "name (deleted)", never our own.
std::vector<pid_t> FindProcessesByName(const std::string& name,
                                       const std::optional<std::vector<pid_t>>& onlyPids = {});
// Ends those processes; returns how many were signalled.
int KillProcessByName(const std::string& name, const KillOptions& options = {});

}  // namespace tvl::platform
