#include "tools/simulator/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/ascii.h"
#include "tools/simulator/form.h"

namespace tvl::sim {

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxBody = 64 * 1024;
// Upper bound on how long a waiting helper takes to notice the stop flag.
constexpr int kPollSliceMs = 50;

using SteadyClock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and clamps at 0, which WaitFor takes as expired. A negative
// result must not reach poll(), where it would mean waiting without limit.
int MsLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Waits for `events` on fd in short slices, so that a stop is noticed; false on time-out, stop
// or error.
bool WaitFor(int fd, short events, const std::atomic<bool>* stop,
             SteadyClock::time_point deadline) {
    for (;;) {
        if (stop != nullptr && stop->load()) {
            return false;
        }
        const int left = MsLeft(deadline);
        if (left == 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, std::min(left, kPollSliceMs));
        // Also true for a hang-up or socket error, which poll() reports unasked; the caller's next
        // recv() or send() then returns the failure.
        if (r > 0) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
}

std::size_t ContentLength(std::string_view head) {
    // Header names compared without case; the first "Content-Length" counts.
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end - start);
        constexpr std::string_view kName = "content-length:";
        if (line.size() > kName.size()) {
            if (platform::EqualsNoCase(line.substr(0, kName.size()), kName)) {
                std::string_view value = line.substr(kName.size());
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                    value.remove_prefix(1);
                }
                const auto n = ParseInteger(value);
                return n && *n > 0 ? static_cast<std::size_t>(*n) : 0;
            }
        }
        pos = end;
    }
    return 0;
}

}  // namespace

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {}

RawServer::~RawServer() {
    stop();
}

// Must not be called while the server runs: it replaces the listening socket, and assigning to a
// joinable std::thread ends the program. After stop() it may be called again.
bool RawServer::start(std::uint16_t port, std::string* error) {
    auto fail = [&](const char* what) {
        // The message is built before the socket is closed, because close() may change errno.
        if (error != nullptr) {
            *error = std::string(what) + ": " + std::strerror(errno);
        }
        if (listenFd_ >= 0) {
            ::close(listenFd_);
            listenFd_ = -1;
        }
        return false;
    };
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return fail("socket");
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return fail("bind");
    }
    if (::listen(listenFd_, 64) != 0) {
        return fail("listen");
    }
    // With port 0 the system picks the port at bind(), so the real number has to be read back for
    // port().
    socklen_t len = sizeof addr;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return fail("getsockname");
    }
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        return fail("pipe");
    }
    port_ = ntohs(addr.sin_port);
    // Cleared before the thread starts, since a stop() from an earlier run leaves it set and
    // acceptLoop() would end at once.
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void RawServer::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno != EINTR) {
            break;
        }
        if (stopping_ || (fds[1].revents & POLLIN) != 0) {
            break;
        }
        // Reached with no events after a signal interrupted poll(); the loop just waits again.
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Frees the slots of finished connections before the limit is checked. With 64 still
        // running, the next one is closed without reaching the handler.
        reap(false);
        // Held until the thread object is stored, so even a handler that returns at once cannot
        // mark its entry done before the entry has a thread to join.
        std::lock_guard lock(mutex_);
        if (connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        Connection& c = connections_.emplace_back();
        c.fd = fd;
        c.thread = std::thread([this, &c, fd] {
            handler_(fd);
            // Closing the descriptor and setting it to -1 form one step under the lock. Otherwise
            // reap(true) could shut down an unrelated descriptor that had been given the same
            // number.
            std::lock_guard inner(mutex_);
            ::close(fd);
            c.fd = -1;
            c.done = true;
        });
    }
}

void RawServer::reap(bool all) {
    std::list<Connection> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || it->done) {
                if (all && it->fd >= 0) {
                    ::shutdown(it->fd, SHUT_RDWR);
                }
                auto next = std::next(it);
                // Splicing moves the list node without relocating it, so the reference to the
                // entry held by its thread stays valid until the join.
                finished.splice(finished.end(), connections_, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, because a connection thread needs the mutex for its last steps and
    // would otherwise deadlock with the join.
    for (auto& c : finished) {
        c.thread.join();
    }
}

// Does nothing if the server was not started or is already stopped, which lets the destructor call
// it unconditionally. It must not run on a handler's thread, as that thread would then join
// itself.
void RawServer::stop() {
    if (!acceptThread_.joinable()) {
        return;
    }
    stopping_ = true;
    const char byte = 0;
    [[maybe_unused]] const auto ignored = ::write(wakeFds_[1], &byte, 1);
    // The accept thread goes first, so that no connection can be added after reap(true) has
    // emptied the list. The descriptors are closed once nobody polls them.
    acceptThread_.join();
    reap(true);
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
}

bool ReadHttpRequest(int fd, const std::atomic<bool>& stop, int timeoutMs, std::string& out,
                     std::size_t& headLength) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    out.clear();
    headLength = 0;
    char buf[4096];
    std::size_t need = 0;
    for (;;) {
        if (headLength == 0) {
            const std::size_t end = out.find("\r\n\r\n");
            if (end != std::string::npos) {
                headLength = end + 4;
                const std::size_t body = ContentLength(std::string_view(out).substr(0, end + 2));
                if (body > kMaxBody) {
                    return false;
                }
                // A head of 100 bytes announcing 20 body bytes gives 120. If 130 bytes have
                // arrived, the last 10 are dropped below, so one request is handled per call.
                need = headLength + body;
            } else if (out.size() > kMaxHead) {
                return false;
            }
        }
        if (headLength != 0 && out.size() >= need) {
            out.resize(need);
            return true;
        }
        if (!WaitFor(fd, POLLIN, &stop, deadline)) {
            return false;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool SendAll(int fd, std::string_view bytes, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        // The stop flag is not watched here; during stop() the shutdown in reap() ends the wait
        // and makes send() fail.
        if (!WaitFor(fd, POLLOUT, nullptr, deadline)) {
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void FinishConnection(int fd, const std::atomic<bool>& stop) {
    ::shutdown(fd, SHUT_WR);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(2000);
    char buf[1024];
    // Incoming bytes are read and discarded, since closing a TCP socket with unread data can reset
    // the connection and cost the peer the end of the answer. The descriptor stays open for the
    // server to close.
    while (WaitFor(fd, POLLIN, &stop, deadline)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

}  // namespace tvl::sim
