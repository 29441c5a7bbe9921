/*
 * Runs a fixed list of socket conversations on one background thread, which accepts a connection,
 * plays its script to the end and only then accepts the next. The factory functions merely fill in
 * a step; runScript gives it its effect. The caller and the peer thread share the recorded
 * requests, bytes and the finished flag under one mutex. A pipe is the stop signal: the waits poll
 * it as well, so destruction does not have to sit out a step. Everything the thread uses must be
 * set up before it starts and stay open until it is joined.
 */
#include "tests/support/scripted_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace tvl::test {
namespace {

// No script step waits longer than this for the client.
constexpr auto kStepLimit = 10s;

// Content-Length of a request head (0 when absent), names compared without regard to case.
std::size_t RequestBodyLength(std::string_view head) {
    std::string lower(head);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading \r\n ties the match to the start of a line, so a name such as X-Content-Length
    // is not taken. The text searched for is 17 bytes long; stoul skips the blank after it and
    // stops at the \r.
    std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return std::stoul(lower.substr(at + 17));
}

}  // namespace

PeerAction ReadRequest() {
    return {PeerAction::Kind::readRequest, {}, {}, {}};
}
PeerAction Send(std::string bytes) {
    return {PeerAction::Kind::send, std::move(bytes), {}, {}};
}
PeerAction Trickle(std::string bytes, std::chrono::milliseconds gap) {
    return {PeerAction::Kind::trickle, std::move(bytes), gap, {}};
}
PeerAction Pause(std::chrono::milliseconds d) {
    return {PeerAction::Kind::pause, {}, d, {}};
}
PeerAction Close() {
    return {PeerAction::Kind::close, {}, {}, {}};
}
PeerAction Respond(PeerResponder responder) {
    return {PeerAction::Kind::respond, {}, {}, std::move(responder)};
}
PeerAction Drain() {
    return {PeerAction::Kind::drain, {}, {}, {}};
}

ScriptedPeer::ScriptedPeer(std::vector<PeerScript> scripts) : scripts_(std::move(scripts)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("scripted peer: cannot listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    // Sized before the thread starts: record() indexes without a check, and connectionBytes() can
    // be asked about a connection that has not arrived yet.
    connectionBytes_.resize(scripts_.size());
    thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
    // The byte is never read back, so the pipe stays readable and every later poll in the thread
    // returns at once. Joining comes before the closes because the thread uses these descriptors
    // until it ends.
    char stop = 1;
    (void)!::write(wakePipe_[1], &stop, 1);
    thread_.join();
    for (int fd : openFds_)
        ::close(fd);
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string ScriptedPeer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string ScriptedPeer::hostSetting() const {
    return "127.0.0.1:" + std::to_string(port_);
}

bool ScriptedPeer::finish(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, timeout, [this] { return finished_; });
}

std::vector<ScriptedPeer::Request> ScriptedPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string ScriptedPeer::connectionBytes(int index) const {
    std::lock_guard lock(mutex_);
    return connectionBytes_.at(static_cast<std::size_t>(index));
}

int ScriptedPeer::connectionsAccepted() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(openFds_.size());
}

bool ScriptedPeer::waitFor(int fd, short events, std::chrono::milliseconds limit) {
    pollfd fds[2] = {{fd, events, 0}, {wakePipe_[0], POLLIN, 0}};
    int r = ::poll(fds, 2, static_cast<int>(limit.count()));
    // A stop request wins even when fd is ready too; a timeout gives r == 0 and an error r < 0.
    return r > 0 && fds[1].revents == 0;
}

bool ScriptedPeer::stopRequested(std::chrono::milliseconds wait) {
    pollfd p{wakePipe_[0], POLLIN, 0};
    // The timeout doubles as the pause itself: 0 means the wait ran its full length without a
    // stop.
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

void ScriptedPeer::record(int index, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    connectionBytes_[static_cast<std::size_t>(index)].append(bytes);
}

void ScriptedPeer::run() {
    for (int i = 0; i < static_cast<int>(scripts_.size()); ++i) {
        if (!waitFor(listenFd_, POLLIN, kStepLimit))
            break;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            break;
        {
            std::lock_guard lock(mutex_);
            openFds_.push_back(fd);
        }
        runScript(i, fd);
    }
    // A break above lands here too, so finish() also sees the end when a client never connected.
    std::lock_guard lock(mutex_);
    finished_ = true;
    done_.notify_all();
}

void ScriptedPeer::runScript(int index, int fd) {
    std::string pending;  // bytes read but not yet part of a complete request
    std::string lastRequest;
    auto readMore = [&]() -> bool {
        if (!waitFor(fd, POLLIN, kStepLimit))
            return false;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        record(index, {buf, static_cast<std::size_t>(n)});
        pending.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    auto sendAll = [&](std::string_view bytes) {
        while (!bytes.empty()) {
            if (!waitFor(fd, POLLOUT, kStepLimit))
                return false;
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
            // client into an error return instead of a SIGPIPE that would by default end the test
            // process.
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };
    for (const PeerAction& action : scripts_[static_cast<std::size_t>(index)]) {
        switch (action.kind) {
            case PeerAction::Kind::readRequest: {
                std::size_t headEnd;
                while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
                    if (!readMore())
                        return;
                }
                // With the empty line found at offset 40 and Content-Length: 3, total is 40 + 4 +
                // 3 = 47. Bytes beyond that stay in pending for the next readRequest on this
                // connection.
                std::size_t total = headEnd + 4 + RequestBodyLength(pending.substr(0, headEnd + 2));
                while (pending.size() < total) {
                    if (!readMore())
                        return;
                }
                lastRequest = pending.substr(0, total);
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back({index, lastRequest});
                }
                pending.erase(0, total);
                break;
            }
            case PeerAction::Kind::send:
                if (!sendAll(action.bytes))
                    return;
                break;
            case PeerAction::Kind::trickle:
                for (char c : action.bytes) {
                    if (!sendAll(std::string_view(&c, 1)))
                        return;
                    if (stopRequested(action.gap))
                        return;
                }
                break;
            case PeerAction::Kind::pause:
                if (stopRequested(action.gap))
                    return;
                break;
            // shutdown ends the stream for the client but keeps the descriptor, which stays listed
            // in openFds_ for the destructor to close.
            case PeerAction::Kind::close:
                ::shutdown(fd, SHUT_RDWR);
                return;
            case PeerAction::Kind::respond:
                if (!sendAll(action.responder(lastRequest)))
                    return;
                break;
            case PeerAction::Kind::drain:
                // readMore does the recording; the loop ends at end of stream, on an error or stop
                // request, or after kStepLimit without new bytes.
                while (readMore()) {
                }
                return;
        }
    }
}

}  // namespace tvl::test
