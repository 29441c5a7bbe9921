// A scripted HTTP peer on loopback for tests: listens on 127.0.0.1 with a port
// the system picks, runs one script per accepted connection (in accept order) on its own
// thread, and records the exact bytes of every request it read. A connection whose script ends
// without Close() stays open until the peer is destroyed. Public calls are thread safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tvl::test {

using namespace std::chrono_literals;

// Makes the bytes to send from the last request read on the connection.
using PeerResponder = std::function<std::string(const std::string& request)>;

struct PeerAction {
    enum class Kind { readRequest, send, trickle, pause, close, drain, respond };
    Kind kind;
    std::string bytes;
    std::chrono::milliseconds gap{0};
    PeerResponder responder;
};

// Reads one request: the head up to the empty line, then as many body bytes as its
// Content-Length names. Ends the connection's script when the client closes first.
PeerAction ReadRequest();
PeerAction Send(std::string bytes);
// Sends `bytes` one at a time with `gap` between them.
PeerAction Trickle(std::string bytes, std::chrono::milliseconds gap);
PeerAction Pause(std::chrono::milliseconds d);
PeerAction Close();
// Reads and records whatever comes until the client closes (or the peer is destroyed).
PeerAction Drain();
// Sends what `responder` makes of the last request read on this connection (answers that
// depend on the request, such as a value sealed under the request's one-time key).
PeerAction Respond(PeerResponder responder);

using PeerScript = std::vector<PeerAction>;

class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<PeerScript> scripts);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(std::string_view path = "/") const;
    // "127.0.0.1:PORT", the form of a host setting.
    std::string hostSetting() const;

    // Waits until every script has run; false when `timeout` passed first.
    bool finish(std::chrono::milliseconds timeout = 5s);

    struct Request {
        int connection;  // 0-based, in accept order
        std::string bytes;
    };
    std::vector<Request> requests() const;
    // Every byte read on connection `index` (also bytes after the last complete request).
    std::string connectionBytes(int index) const;
    int connectionsAccepted() const;

private:
    void run();
    void runScript(int index, int fd);
    // Waits for `events` on `fd` (or a stop request); false on stop or after `limit`.
    bool waitFor(int fd, short events, std::chrono::milliseconds limit);
    // Waits `wait`; true when the peer is being destroyed.
    bool stopRequested(std::chrono::milliseconds wait);
    void record(int index, std::string_view bytes);

    std::vector<PeerScript> scripts_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::vector<int> openFds_;  // owned by the peer thread until it ends

    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::vector<Request> requests_;
    std::vector<std::string> connectionBytes_;
    std::thread thread_;
};

}  // namespace tvl::test
