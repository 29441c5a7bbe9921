/*
 * Finds out which desktop user a root process acts for and runs a callback under that user's ids.
 * DesktopUserOfRoot and CurrentUser both build their UserIdentity through the same password
 * database lookup. RunAsUser then forks, drops rights in the child and carries the callback's
 * result back as the exit code, so memory the step changes there is not seen by the parent.
 */
#include "platform/run_as_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tvl::platform {
namespace {

std::optional<uid_t> UidFromEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long n = std::strtoul(v, &end, 10);
    // The top value 0xffffffff is refused because it is uid_t's -1, which setresuid reads as
    // "leave unchanged".
    if (errno != 0 || *end != '\0' || n > 0xfffffffeUL) {
        return std::nullopt;
    }
    return static_cast<uid_t>(n);
}

UserIdentity IdentityOf(uid_t uid) {
    UserIdentity user;
    user.uid = uid;
    // Stands only when the lookup below finds no entry: uid 1234 then gets group 1234 and an empty
    // name.
    user.gid = static_cast<gid_t>(uid);
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
        user.gid = pw.pw_gid;
        user.name = pw.pw_name;
        user.home = pw.pw_dir;
    }
    return user;
}

}  // namespace

std::optional<UserIdentity> DesktopUserOfRoot() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    std::optional<uid_t> uid = UidFromEnv("SUDO_UID");
    if (!uid) {
        uid = UidFromEnv("PKEXEC_UID");
    }
    if (!uid || *uid == 0) {
        return std::nullopt;
    }
    UserIdentity user = IdentityOf(*uid);
    // SUDO_GID counts only for a user without a password entry; otherwise the entry's primary
    // group stays.
    if (std::optional<uid_t> gid = UidFromEnv("SUDO_GID"); gid && user.name.empty()) {
        user.gid = static_cast<gid_t>(*gid);
    }
    return user;
}

UserIdentity CurrentUser() {
    UserIdentity user = IdentityOf(::geteuid());
    user.gid = ::getegid();
    return user;
}

int RunAsUser(const UserIdentity& user, const std::function<int()>& step) {
    if (user.uid == ::geteuid()) {
        return step();
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        bool ok = true;
        // Groups go first, then gid, then uid: once the uid is dropped, the process may no longer
        // change the others.
        if (!user.name.empty()) {
            ok = ::initgroups(user.name.c_str(), user.gid) == 0;
        } else {
            ok = ::setgroups(0, nullptr) == 0;
        }
        ok = ok && ::setresgid(user.gid, user.gid, user.gid) == 0 &&
             ::setresuid(user.uid, user.uid, user.uid) == 0;
        // Make sure root cannot be regained.
        if (!ok || ::setuid(0) == 0) {
            ::_exit(127);
        }
        // Only the low byte survives, so 256 arrives as 0. 127 is taken by the failed drop above,
        // and the parent turns it into -1.
        int rc = step();
        ::_exit(rc & 0xff);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace tvl::platform
