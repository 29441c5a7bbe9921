#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/confined_files.h"
#include "platform/process.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace tvl::platform {
namespace {

std::size_t ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

int PidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSignal(int pidfd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

bool Exited(int pidfd) {
    struct pollfd p {
        pidfd, POLLIN, 0
    };
    return ::poll(&p, 1, 0) > 0;
}

bool NameMatches(const std::string& exe, const std::string& name) {
    return exe == name || exe == name + " (deleted)";
}

}  // namespace

StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options) {
    StartResult result;
    // Everything the child needs is prepared here: after fork only async-signal-safe calls.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : options.environment) {
            replaced = replaced || k == key;
        }
        if (!replaced) {
            envStrings.push_back(std::move(entry));
        }
    }
    for (const auto& [k, v] : options.environment) {
        if (!v.empty()) {
            envStrings.push_back(k + "=" + v);
        }
    }
    std::vector<char*> envp;
    for (std::string& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argStrings;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    // Candidates for the executable: the name itself, or each PATH entry.
    std::vector<std::string> candidates;
    if (program.find('/') != std::string::npos) {
        candidates.push_back(program);
    } else {
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
            candidates.push_back((dir.empty() ? "." : dir) + "/" + program);
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    std::string workingDir = options.workingDir.string();
    std::string userName = options.user ? options.user->name : "";

    // Two pipes, so the middle process's report (the pid, or why it failed) and the program's
    // exec failure never interleave. Both close on exec: EOF on `execPipe` means exec worked.
    int pidPipe[2];
    int execPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        result.error = errno;
        ::close(pidPipe[0]);
        ::close(pidPipe[1]);
        return result;
    }
    pid_t middle = ::fork();
    if (middle < 0) {
        result.error = errno;
        for (int fd : {pidPipe[0], pidPipe[1], execPipe[0], execPipe[1]}) {
            ::close(fd);
        }
        return result;
    }
    if (middle == 0) {
        ::close(pidPipe[0]);
        ::close(execPipe[0]);
        auto fail = [&](int err) {
            pid_t none = -1;
            WriteAll(pidPipe[1], &none, sizeof none);
            WriteAll(pidPipe[1], &err, sizeof err);
            ::_exit(1);
        };
        ::setsid();
        ::syscall(SYS_close_range, 3u, UINT_MAX, CLOSE_RANGE_CLOEXEC);
        int devnull = ::open("/dev/null", options.nullOutput ? O_RDWR : O_RDONLY);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            if (options.nullOutput) {
                ::dup2(devnull, STDOUT_FILENO);
                ::dup2(devnull, STDERR_FILENO);
            }
            if (devnull > STDERR_FILENO) {
                ::close(devnull);
            }
        }
        if (options.user && options.user->uid != ::geteuid()) {
            bool ok = userName.empty() ? ::setgroups(0, nullptr) == 0
                                       : ::initgroups(userName.c_str(), options.user->gid) == 0;
            if (!ok || ::setresgid(options.user->gid, options.user->gid, options.user->gid) != 0 ||
                ::setresuid(options.user->uid, options.user->uid, options.user->uid) != 0) {
                fail(errno);
            }
        }
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            fail(errno);
        }
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            fail(errno);
        }
        if (grandchild == 0) {
            ::close(pidPipe[1]);
            int err = ENOENT;
            for (std::string& c : candidates) {
                ::execve(c.c_str(), argv.data(), envp.data());
                if (errno != ENOENT || err == ENOENT) {
                    err = errno;
                }
            }
            WriteAll(execPipe[1], &err, sizeof err);
            ::_exit(127);
        }
        int ok = 0;
        WriteAll(pidPipe[1], &grandchild, sizeof grandchild);
        WriteAll(pidPipe[1], &ok, sizeof ok);
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    ::close(execPipe[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t pid = -1;
    int err = 0;
    bool reported = ReadAll(pidPipe[0], &pid, sizeof pid) == sizeof pid &&
                    ReadAll(pidPipe[0], &err, sizeof err) == sizeof err;
    ::close(pidPipe[0]);
    if (!reported) {
        ::close(execPipe[0]);
        result.error = ECHILD;
        return result;
    }
    if (err == 0) {
        // Blocks until the program has exec'd (EOF) or reported why it could not.
        int execErr = 0;
        if (ReadAll(execPipe[0], &execErr, sizeof execErr) == sizeof execErr) {
            err = execErr;
        }
    }
    ::close(execPipe[0]);
    result.pid = pid;
    result.error = err;
    return result;
}

std::string ExecutableName(pid_t pid) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) {
        return {};
    }
    std::string target(buf, static_cast<std::size_t>(n));
    std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::vector<pid_t> FindProcessesByName(const std::string& name,
                                       const std::optional<std::vector<pid_t>>& onlyPids) {
    std::vector<pid_t> found;
    if (name.empty()) {
        return found;
    }
    std::vector<pid_t> pids;
    if (onlyPids) {
        pids = *onlyPids;
    } else if (DIR* proc = ::opendir("/proc")) {
        while (struct dirent* e = ::readdir(proc)) {
            char* end = nullptr;
            long pid = std::strtol(e->d_name, &end, 10);
            if (*end == '\0' && pid > 0) {
                pids.push_back(static_cast<pid_t>(pid));
            }
        }
        ::closedir(proc);
    }
    for (pid_t pid : pids) {
        if (pid != ::getpid() && NameMatches(ExecutableName(pid), name)) {
            found.push_back(pid);
        }
    }
    return found;
}

int KillProcessByName(const std::string& name, const KillOptions& options) {
    Clock& clock = options.clock != nullptr ? *options.clock : RealClock();
    std::vector<int> pidfds;
    for (pid_t pid : FindProcessesByName(name, options.onlyPids)) {
        int fd = PidfdOpen(pid);
        if (fd < 0) {
            continue;
        }
        // The pid may have been reused between the scan and the pidfd: look again.
        if (!NameMatches(ExecutableName(pid), name) || PidfdSignal(fd, SIGTERM) != 0) {
            ::close(fd);
            continue;
        }
        pidfds.push_back(fd);
    }
    int signalled = static_cast<int>(pidfds.size());
    Clock::TimePoint deadline = clock.now() + options.grace;
    for (;;) {
        bool allGone = true;
        for (int fd : pidfds) {
            allGone = allGone && Exited(fd);
        }
        if (allGone || clock.now() >= deadline) {
            break;
        }
        clock.sleepFor(std::min(options.poll, deadline - clock.now()));
    }
    for (int fd : pidfds) {
        if (!Exited(fd) && PidfdSignal(fd, SIGKILL) == 0) {
            // SIGKILL takes effect at once; wait for the exit so the caller sees it gone.
            struct pollfd p {
                fd, POLLIN, 0
            };
            ::poll(&p, 1, 1000);
        }
        ::close(fd);
    }
    return signalled;
}

}  // namespace tvl::platform
