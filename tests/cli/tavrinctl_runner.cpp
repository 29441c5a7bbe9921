/*
 * Starts a program with its standard streams on pipes, collects what it prints and turns its end
 * into a ProgramResult. Both ways of running it spawn the child, pump its output until the pipes
 * close or the bound passes, then reap it. run keeps the child in a local Running, while start,
 * waitForOutput and wait share running_ and belong in that order. A failed spawn is marked by pid
 * -1, and nothing is then pumped or reaped.
 */
#include "tests/cli/tavrinctl_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace tvl::test {

namespace {

using Clock = std::chrono::steady_clock;

// A name in overrides first drops the inherited entry, so the child does not get both. With LANG
// set to "C" it sees LANG=C; with an empty value it sees no LANG.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (overrides.count(name) == 0) {
            env.push_back(entry);
        }
    }
    for (const auto& [name, value] : overrides) {
        if (!value.empty()) {
            env.push_back(name + "=" + value);
        }
    }
    return env;
}

// The pointers refer into texts, which must stay alive and unchanged until the spawn call returns.
// The closing null ends the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> p;
    for (std::string& t : texts) {
        p.push_back(t.data());
    }
    p.push_back(nullptr);
    return p;
}

}  // namespace

ProgramRunner::Running ProgramRunner::spawn(const std::vector<std::string>& args,
                                            const std::string& input) const {
    Running r;
    int in[2];
    int out[2];
    int err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies on 0, 1 and 2 stay open across exec, while the original pipe ends close.
    // Otherwise the child would hold the write end of its own input and never see it end.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> argv = {program_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = ChildEnvironment(env_);
    std::vector<char*> argvp = Pointers(argv);
    std::vector<char*> envpp = Pointers(envp);
    const int rc =
        ::posix_spawn(&r.pid, argv[0].c_str(), &actions, nullptr, argvp.data(), envpp.data());
    // The parent must close the child's ends too: a write end left open here would keep pump from
    // seeing the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        r.pid = -1;
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return r;
    }
    // The inputs of the tests are far below a pipe's buffer: written at once, then closed, so
    // the child sees the end of its input.
    if (!input.empty()) {
        [[maybe_unused]] const ssize_t n = ::write(in[1], input.data(), input.size());
    }
    ::close(in[1]);
    r.out = out[0];
    r.err = err[0];
    r.started = Clock::now();
    return r;
}

bool ProgramRunner::pump(Running& r, int ms) {
    pollfd fds[2] = {{r.out, POLLIN, 0}, {r.err, POLLIN, 0}};
    int open = 0;
    for (pollfd& p : fds) {
        if (p.fd >= 0) {
            ++open;
        }
    }
    if (open == 0) {
        return false;
    }
    // A timeout or an interrupted poll counts as still open; the caller's deadline decides when to
    // stop.
    if (::poll(fds, 2, ms) <= 0) {
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        int& fd = i == 0 ? r.out : r.err;
        std::string& text = i == 0 ? r.outText : r.errText;
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    return true;
}

ProgramResult ProgramRunner::finish(Running& r, std::chrono::milliseconds bound) {
    ProgramResult result;
    // The bound counts from the spawn, not from this call: with a bound of 5 s and wait() called 3
    // s after start(), 2 s are left.
    const auto deadline = r.started + bound;
    // The output is drained before waitpid, since a child that fills a pipe blocks until someone
    // reads and could not exit.
    while (pump(r, 100)) {
        if (Clock::now() >= deadline) {
            ::kill(r.pid, SIGKILL);
            result.killed = true;
            break;
        }
    }
    for (int* fd : {&r.out, &r.err}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    int wstatus = 0;
    while (::waitpid(r.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
    }
    result.out = std::move(r.outText);
    result.err = std::move(r.errText);
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - r.started);
    return result;
}

ProgramResult ProgramRunner::run(const std::vector<std::string>& args, const std::string& input,
                                 std::chrono::milliseconds bound) const {
    Running r = spawn(args, input);
    if (r.pid < 0) {
        return {};
    }
    return finish(r, bound);
}

pid_t ProgramRunner::start(const std::vector<std::string>& args) {
    running_ = spawn(args, {});
    return running_->pid;
}

// Here the bound counts from the call. The search covers all output so far, so text split over two
// reads is found, as is text that was read earlier.
bool ProgramRunner::waitForOutput(const std::string& text, std::chrono::milliseconds bound) {
    if (!running_ || running_->pid < 0) {
        return false;
    }
    const auto deadline = Clock::now() + bound;
    while (running_->outText.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || !pump(*running_, 50)) {
            return running_->outText.find(text) != std::string::npos;
        }
    }
    return true;
}

ProgramResult ProgramRunner::wait(std::chrono::milliseconds bound) {
    if (!running_ || running_->pid < 0) {
        return {};
    }
    ProgramResult result = finish(*running_, bound);
    // Without this, a second wait() would go on to a pid that is already reaped; now it returns an
    // empty result.
    running_.reset();
    return result;
}

}  // namespace tvl::test
