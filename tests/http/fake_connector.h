// In-memory stand-ins for the transport's connection seam: a connector that records every
// connect and hands out scripted streams, and a recorder that wraps the real TCP connector to
// log the size of every write and every read the client asks for. Single-threaded.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/service/http/http_stream.h"

namespace tvl::test {

// What one read of a scripted stream returns: bytes, an empty read, or a failure.
struct ReadResult {
    enum class Kind { data, empty, failure, outOfMemory };
    Kind kind;
    std::string bytes;
};
ReadResult Data(std::string bytes);
ReadResult EmptyRead();
ReadResult ReadFailure();
// The read throws std::bad_alloc, as growing a buffer does when memory runs out.
ReadResult OutOfMemory();

struct StreamLog {
    std::vector<std::size_t> writeSizes;
    std::vector<std::size_t> readCapacities;
    std::string written;
};

class FakeConnector final : public service::HttpConnector {
public:
    struct Connect {
        std::string host;
        std::uint16_t port;
        std::uint32_t timeoutMs;
    };

    // Each connect takes the next script of reads; with none left the connect fails. A stream
    // whose script ran out answers every further read with an empty read.
    void addStream(std::vector<ReadResult> reads) { scripts_.push_back(std::move(reads)); }

    std::unique_ptr<service::HttpStream> connect(const std::string& host, std::uint16_t port,
                                                 std::uint32_t timeoutMs) override;

    const std::vector<Connect>& connects() const { return connects_; }
    // One log per stream handed out, in connect order.
    const StreamLog& log(std::size_t index) const { return *logs_.at(index); }

private:
    std::deque<std::vector<ReadResult>> scripts_;
    std::vector<Connect> connects_;
    std::vector<std::unique_ptr<StreamLog>> logs_;
};

// Real TCP underneath; logs what the client asked of each stream.
class RecordingConnector final : public service::HttpConnector {
public:
    std::unique_ptr<service::HttpStream> connect(const std::string& host, std::uint16_t port,
                                                 std::uint32_t timeoutMs) override;
    const StreamLog& log(std::size_t index) const { return *logs_.at(index); }
    std::size_t streams() const { return logs_.size(); }

private:
    std::vector<std::unique_ptr<StreamLog>> logs_;
};

}  // namespace tvl::test
