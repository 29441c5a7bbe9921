// Per-user steps of a program that runs as root for a desktop user (sudo, pkexec): the step runs
// in a forked child that has dropped to that user's ids, so root never writes through a path
// the user controls and nothing the user owns is started as root.
//
// Thread safety: call from a single-threaded process (fork copies only the calling thread).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tvl::platform {

struct UserIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::filesystem::path home;
};

// The desktop user a root process acts for: SUDO_UID, else PKEXEC_UID, when this process runs
// as root and the variable names another, existing-or-not user (an unknown uid gets its own
// number as group and no home). nullopt when not root or no such variable.
std::optional<UserIdentity> DesktopUserOfRoot();
// The user this process runs as.
UserIdentity CurrentUser();

// Runs `step` in a child with the user's uid, gid and supplementary groups and returns its
// result (0..255), or -1 when the child could not be started or dropped its rights badly or
// died. When `user` is this process's own user, `step` runs in place.
int RunAsUser(const UserIdentity& user, const std::function<int()>& step);

}  // namespace tvl::platform
