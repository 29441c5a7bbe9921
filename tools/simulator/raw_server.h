// A small TCP server on a loopback port for peers that must answer byte for byte (the hotspot
// gateway, whose answers are not proper HTTP). One thread accepts; each connection runs on a
// thread of its own, bounded in number. stop() unblocks and joins everything.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace tvl::sim {

class RawServer {
public:
    // Runs on a connection's own thread; the server closes `fd` afterwards.
    using Handler = std::function<void(int fd)>;
    static constexpr std::size_t kMaxConnections = 64;

    explicit RawServer(Handler handler);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // Binds 127.0.0.1:`port` (0: any free port) and starts accepting.
    bool start(std::uint16_t port, std::string* error);
    void stop();
    std::uint16_t port() const { return port_; }
    const std::atomic<bool>& stopFlag() const { return stopping_; }

private:
    struct Connection {
        std::thread thread;
        int fd = -1;
        bool done = false;
    };
    void acceptLoop();
    void reap(bool all);

    Handler handler_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<Connection> connections_;
};

// Socket helpers with poll()-bounded waits; they give up early when `stop` turns true.
// Reads until the head's empty line and the body its "Content-Length" announces; false when
// the peer closes, the time runs out or the request is too large.
bool ReadHttpRequest(int fd, const std::atomic<bool>& stop, int timeoutMs, std::string& out,
                     std::size_t& headLength);
bool SendAll(int fd, std::string_view bytes, int timeoutMs);
// Half-closes the sending side and waits briefly for the peer to close, so that the peer reads
// everything before the connection goes away.
void FinishConnection(int fd, const std::atomic<bool>& stop);

}  // namespace tvl::sim
