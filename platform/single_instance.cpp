/*
 * Decides by a file lock whether this process is the first instance, and passes a later start's
 * request to the first over a UNIX socket. The constructor settles the role; the first then calls
 * listen, which starts a thread that serves connections one after another, while a second calls
 * sendShow. An eventfd wakes that thread when stopListening wants it to end.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folders.h"
#include "platform/log.h"

namespace tvl::platform {

namespace {

using Millis = std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& addr) {
    const std::string text = path.string();
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Equality is refused too, so that the zeroed buffer keeps a terminating NUL after the path.
    if (text.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, text.data(), text.size());
    return true;
}

// Waits for `events` on `fd` until `deadline`; false on time-out or error.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        // The remainder is worked out anew in each round, so interrupted polls do not stretch the
        // wait. It must be positive when it reaches poll, which takes a negative time-out as "wait
        // for ever".
        const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        // Also true when poll reports only a hang-up or an error; the caller's next recv then
        // tells which.
        if (n > 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

std::filesystem::path InstanceFolder() {
    return RuntimeDir() / "tavrinnet";
}

SingleInstance::SingleInstance(std::filesystem::path folder)
    : folder_(std::move(folder)), socketPath_(folder_ / "instance.sock") {
    if (!CreateDirectories(folder_, 0700)) {
        DebugLogF("single instance: no folder %s; running without the lock",
                  folder_.string().c_str());
        return;
    }
    const std::filesystem::path lockPath = folder_ / "instance.lock";
    // O_NOFOLLOW makes the open fail if the name is a symbolic link, instead of locking or
    // creating its target.
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        DebugLogF("single instance: cannot open %s (%s); running without the lock",
                  lockPath.string().c_str(), std::strerror(errno));
        return;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(lockFd_);
        lockFd_ = -1;
        // Only a lock held elsewhere makes this the second instance. After any other failure the
        // role stays First, with locked() false.
        if (error == EWOULDBLOCK) {
            role_ = Role::Second;
        } else {
            DebugLogF("single instance: cannot lock (%s); running without the lock",
                      std::strerror(error));
        }
    }
}

SingleInstance::~SingleInstance() {
    // Must come before the lock is released: the socket file is removed while no new instance can
    // yet have put its own there.
    stopListening();
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

bool SingleInstance::sendShow(std::string_view startupId, Millis timeout) const {
    const auto deadline = SteadyClock::now() + timeout;
    sockaddr_un addr;
    if (!MakeAddress(socketPath_, addr)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
        (errno == EAGAIN && WaitFor(fd, POLLOUT, deadline))) {
        std::string line = "show";
        // The id goes on one line; anything that would break it is left out.
        if (!startupId.empty() && startupId.size() < kMaxLine - 8 &&
            startupId.find_first_of("\r\n") == std::string_view::npos) {
            line += ' ';
            line += startupId;
        }
        line += '\n';
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(line.size())) {
            // The first closes the connection once it has taken the request.
            char byte;
            // The first closes the connection only after its handler has returned, so a slow
            // onShow uses up this time-out as well.
            while (WaitFor(fd, POLLIN, deadline)) {
                const ssize_t n = ::recv(fd, &byte, 1, 0);
                if (n == 0) {
                    ok = true;
                    break;
                }
                if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    break;
                }
            }
        }
    }
    ::close(fd);
    return ok;
}

bool SingleInstance::listen(std::function<void(std::string)> onShow) {
    // A repeated call keeps the running listener and its first handler; the new onShow is dropped.
    if (listenFd_ >= 0) {
        return true;
    }
    sockaddr_un addr;
    if (!MakeAddress(socketPath_, addr)) {
        DebugLogF("single instance: socket path too long: %s", socketPath_.string().c_str());
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Under the lock, a socket left by a client that died is ours to replace.
    if (lockFd_ >= 0) {
        ::unlink(socketPath_.c_str());
    }
    // The socket file takes its mode from the umask, so this makes it owner-only from the moment
    // it exists. The umask belongs to the whole process and is put back at once.
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 8) != 0) {
        DebugLogF("single instance: cannot listen on %s (%s)", socketPath_.string().c_str(),
                  std::strerror(errno));
        ::close(fd);
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ::close(fd);
        return false;
    }
    // Set only when nothing before the thread start can fail any more, because stopListening takes
    // a valid listenFd_ to mean there is a thread to join. The handler must also be in place
    // before serve() runs.
    listenFd_ = fd;
    onShow_ = std::move(onShow);
    thread_ = std::thread([this] { serve(); });
    return true;
}

// Does nothing when not listening, so the destructor may call it again. Not to be called from
// onShow, which runs on the very thread joined here.
void SingleInstance::stopListening() {
    if (listenFd_ < 0) {
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    // The thread polls both descriptors, so they are closed only after it has ended; a number
    // closed earlier could be reused while still being polled.
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = -1;
    wakeFd_ = -1;
    // Without the lock the path may belong to another instance, so it is left alone.
    if (lockFd_ >= 0) {
        ::unlink(socketPath_.c_str());
    }
}

void SingleInstance::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked before the listener, so a stop wins over connections still waiting. The eventfd
        // is never read and stays readable.
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            // Other connections wait in the backlog meanwhile, and stopListening waits for this
            // one to finish.
            serveOne(fd);
            ::close(fd);
        }
    }
}

void SingleInstance::serveOne(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
        DebugLog("single instance: request from another user ignored");
        return;
    }
    // One line, bounded in size and time; a peer that stalls cannot hold the listener.
    const auto deadline = SteadyClock::now() + kLineTimeout;
    std::string line;
    char buffer[kMaxLine];
    while (line.size() < kMaxLine && line.find('\n') == std::string::npos) {
        if (!WaitFor(fd, POLLIN, deadline)) {
            return;
        }
        // Asks only for what is still free: with 250 bytes held, at most 6 more are read, so the
        // line never grows beyond kMaxLine. The request may arrive in several pieces.
        const ssize_t n = ::recv(fd, buffer, kMaxLine - line.size(), 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = line.find('\n');
    // The limit was reached without a line end, so the request is dropped rather than cut short.
    if (end == std::string::npos) {
        return;
    }
    // Drops the line end and whatever followed it in the same read.
    line.resize(end);
    if (line == "show") {
        onShow_("");
    } else if (line.starts_with("show ")) {
        // "show abc" passes on "abc"; a line such as "shown" matches neither form and is ignored.
        onShow_(line.substr(5));
    }
}

}  // namespace tvl::platform
