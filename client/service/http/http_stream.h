// The byte-stream seam under CHttpClient: a connector opens a stream to host:port, a stream
// writes and reads with one wait limit per call. The real one is TCP over non-blocking POSIX
// sockets with poll(); tests wrap it to record the calls or replace it with a scripted stream.
// A stream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tvl::service {

class HttpStream {
public:
    virtual ~HttpStream() = default;  // closes the stream

    // Writes `size` bytes, waiting at most `timeoutMs` in all for them to leave. Returns how many
    // were written: fewer than `size` on a time-out or an error.
    virtual std::size_t write(const char* data, std::size_t size, std::uint32_t timeoutMs) = 0;
    // Reads at most `capacity` bytes, waiting at most `timeoutMs` for the first of them. Returns
    // the count, 0 when nothing came because the peer closed, -1 on an error or a time-out.
    virtual long read(char* buffer, std::size_t capacity, std::uint32_t timeoutMs) = 0;
};

class HttpConnector {
public:
    virtual ~HttpConnector() = default;
    // Resolves `host` (first address only) and connects within `timeoutMs`; null on failure.
    virtual std::unique_ptr<HttpStream> connect(const std::string& host, std::uint16_t port,
                                                std::uint32_t timeoutMs) = 0;
};

// The process-wide TCP connector (stateless, usable from any thread).
HttpConnector& TcpConnector();

}  // namespace tvl::service
