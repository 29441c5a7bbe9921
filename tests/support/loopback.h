// A TCP socket bound to 127.0.0.1 on a port the system picks: for test servers and for tests
// that need a port with a known state (listening without accepting, bound but closed).
#pragma once

#include <cstdint>
#include <string>

namespace tvl::test {

struct LoopbackSocket {
    int fd = -1;  // -1 when the socket could not be made; the caller closes it
    std::uint16_t port = 0;
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

LoopbackSocket BindLoopback();

}  // namespace tvl::test
