// One simulated HTTP host on its own loopback port, served by cpp-httplib. Every request is
// turned into a ServiceRequest, logged, put through the host's faults and answered by the
// handler. "Down" closes the listening socket so that connections are refused; "up" binds the
// same port again. start/stop/setDown are called from one controlling thread at a time; port()
// may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tools/simulator/faults.h"
#include "tools/simulator/request_log.h"
#include "tools/simulator/service_api.h"

namespace httplib {
class Server;
}

namespace tvl::sim {

class HttpHost {
public:
    using Handler = std::function<ServiceAnswer(const ServiceRequest&)>;

    // `faults` and `log` may be null (the admin interface has neither); `id` names the host in
    // both, `name` in error texts.
    HttpHost(std::string name, HostId id, Handler handler, FaultSet* faults, RequestLog* log);
    ~HttpHost();
    HttpHost(const HttpHost&) = delete;
    HttpHost& operator=(const HttpHost&) = delete;

    // Binds 127.0.0.1:`port` (0: a free port chosen by the system) and starts serving.
    bool start(std::uint16_t port, std::string* error);
    void stop();
    // Down: stops listening (connections are refused). Up: listens on the same port again.
    bool setDown(bool down, std::string* error);
    bool running() const { return server_ != nullptr; }
    std::uint16_t port() const { return port_; }

private:
    bool listen(std::uint16_t port, std::string* error);
    void install(httplib::Server& server);

    std::string name_;
    HostId id_;
    Handler handler_;
    FaultSet* faults_;
    RequestLog* log_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<std::uint16_t> port_{0};
};

// An answer as bytes on the wire once a fault has been applied to it; shared by the HTTP hosts
// and the gateway so that both fail the same way.
std::string InjectedErrorBody(int status);

}  // namespace tvl::sim
