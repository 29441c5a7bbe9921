// The hotspot gateway on its own loopback port, answering byte for byte as the client expects:
//  - while the PC (the radio environment's MAC) sits on a service network and is not let
//    through, any page is intercepted with "HTTP/1.0 307" and a Location naming gw_address,
//    gw_port, gw_id, mac and url, and the connection closes without the head's empty line;
//  - once let through, or on a network of another operator, pages get a normal HTTP 200;
//    without any connected network the connection closes without a byte (no route);
//  - "/auth?token=" and "/logout?token=" (the URLs the network host hands out) answer with a
//    bare JSON text, no HTTP head, and close: {"message":..,"status":200} or status 401.
// Thread safe; the world is shared with the service hosts under one mutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "tools/simulator/faults.h"
#include "tools/simulator/raw_server.h"
#include "tools/simulator/request_log.h"
#include "tools/simulator/world.h"

namespace tvl::sim {

class Gateway {
public:
    Gateway(World& world, std::mutex& mutex, std::filesystem::path radioFile, FaultSet& faults,
            RequestLog& log);
    ~Gateway();

    bool start(std::uint16_t port, std::string* error);
    void stop();
    std::uint16_t port() const { return server_.port(); }

    // The bytes that answer one request before any fault; empty: close without a byte.
    std::string answer(const std::string& method, const std::string& target);

    // The probe page's path; any other path but the gateway's own is "the Internet".
    static constexpr const char* kProbePath = "/";

private:
    void serve(int fd);
    std::string intercept(const std::string& target, const RadioEnvironment& radio);

    World& world_;
    std::mutex& mutex_;
    std::filesystem::path radioFile_;
    FaultSet& faults_;
    RequestLog& log_;
    RawServer server_;
};

// "HTTP/1.1 <status> <reason>" with the usual head lines, a body and "Connection: close".
std::string HttpAnswer(int status, const std::string& contentType, const std::string& body,
                       const std::string& extraHeaders = {});

}  // namespace tvl::sim
