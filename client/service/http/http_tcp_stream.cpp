#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "client/service/http/http_stream.h"

namespace tvl::service {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false on a time-out or a poll failure.
bool WaitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        int waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, waitMs);
        if (r > 0)
            return true;  // readiness, or an error/hang-up the next call reports
        if (r == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

SteadyClock::time_point DeadlineAfter(std::uint32_t timeoutMs) {
    return SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
}

class TcpStream final : public HttpStream {
public:
    explicit TcpStream(int fd) : fd_(fd) {}
    ~TcpStream() override { ::close(fd_); }

    std::size_t write(const char* data, std::size_t size, std::uint32_t timeoutMs) override {
        const auto deadline = DeadlineAfter(timeoutMs);
        std::size_t sent = 0;
        while (sent < size) {
            // MSG_NOSIGNAL: a peer that went away must fail the write, not kill the process.
            ssize_t n = ::send(fd_, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!WaitFor(fd_, POLLOUT, deadline))
                    break;
            } else {
                break;
            }
        }
        return sent;
    }

    long read(char* buffer, std::size_t capacity, std::uint32_t timeoutMs) override {
        if (pending_ == 0 && !fill(timeoutMs))
            return -1;
        std::size_t n = std::min(capacity, pending_);
        std::memcpy(buffer, inbox_.get() + start_, n);
        start_ += n;
        pending_ -= n;
        return static_cast<long>(n);
    }

private:
    // The caller reads in small pieces (2048 and 4096 bytes); the socket is read in large ones
    // into `inbox_`, which serves the pieces, so a large body costs few system calls. Returns
    // false on an error or a time-out; with nothing pending after success the peer closed.
    bool fill(std::uint32_t timeoutMs) {
        const auto deadline = DeadlineAfter(timeoutMs);
        start_ = 0;
        // Try first: on a busy connection the data is usually there, which saves a poll().
        for (;;) {
            ssize_t n = ::recv(fd_, inbox_.get(), kInboxSize, 0);
            if (n >= 0) {
                pending_ = static_cast<std::size_t>(n);
                return true;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (!WaitFor(fd_, POLLIN, deadline))
                return false;
        }
    }

    static constexpr std::size_t kInboxSize = 256 * 1024;
    int fd_;
    std::unique_ptr<char[]> inbox_ = std::make_unique_for_overwrite<char[]>(kInboxSize);
    std::size_t start_ = 0;
    std::size_t pending_ = 0;
};

class PosixTcpConnector final : public HttpConnector {
public:
    std::unique_ptr<HttpStream> connect(const std::string& host, std::uint16_t port,
                                        std::uint32_t timeoutMs) override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
            return nullptr;
        }
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
        const addrinfo& first = *found;  // only the first address is tried
        int fd = ::socket(first.ai_family, first.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          first.ai_protocol);
        if (fd < 0)
            return nullptr;
        auto stream = std::make_unique<TcpStream>(fd);
        const auto deadline = DeadlineAfter(timeoutMs);
        int r;
        do {
            r = ::connect(fd, first.ai_addr, first.ai_addrlen);
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            if (errno != EINPROGRESS)
                return nullptr;
            if (!WaitFor(fd, POLLOUT, deadline))
                return nullptr;
            int error = 0;
            socklen_t len = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
                return nullptr;
            }
        }
        // The head and the body leave in separate writes; Nagle would hold the body back
        // until the head is acknowledged.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return stream;
    }
};

}  // namespace

HttpConnector& TcpConnector() {
    static PosixTcpConnector connector;
    return connector;
}

}  // namespace tvl::service
