/*
 * Gives tests two ways to watch how an HTTP client uses its connections. One connector answers
 * reads from scripts held in memory, and the other passes every call on to a real TCP stream. For
 * each stream handed out, the connector allocates a StreamLog that it owns and the stream writes
 * to by reference. The log can therefore be read after the client has dropped the stream, but the
 * connector must outlive its streams.
 */
#include "tests/http/fake_connector.h"

#include <algorithm>
#include <cstring>

namespace tvl::test {
namespace {

class ScriptedStream final : public service::HttpStream {
public:
    ScriptedStream(std::vector<ReadResult> reads, StreamLog& log)
        : reads_(reads.begin(), reads.end()), log_(log) {}

    std::size_t write(const char* data, std::size_t size, std::uint32_t) override {
        log_.writeSizes.push_back(size);
        log_.written.append(data, size);
        return size;
    }

    long read(char* buffer, std::size_t capacity, std::uint32_t) override {
        log_.readCapacities.push_back(capacity);
        if (reads_.empty())
            return 0;
        ReadResult& next = reads_.front();
        if (next.kind != ReadResult::Kind::data) {
            // next refers into the deque, so the result is worked out before pop_front destroys
            // the entry.
            long r = next.kind == ReadResult::Kind::empty ? 0 : -1;
            reads_.pop_front();
            return r;
        }
        // A piece larger than the buffer is spread over several reads: 5000 bytes read with
        // capacity 4096 give 4096, then 904, and only then is the entry removed.
        std::size_t n = std::min(capacity, next.bytes.size());
        std::memcpy(buffer, next.bytes.data(), n);
        next.bytes.erase(0, n);
        if (next.bytes.empty())
            reads_.pop_front();
        return static_cast<long>(n);
    }

private:
    std::deque<ReadResult> reads_;
    StreamLog& log_;
};

class RecordingStream final : public service::HttpStream {
public:
    RecordingStream(std::unique_ptr<service::HttpStream> inner, StreamLog& log)
        : inner_(std::move(inner)), log_(log) {}

    std::size_t write(const char* data, std::size_t size, std::uint32_t timeoutMs) override {
        log_.writeSizes.push_back(size);
        std::size_t n = inner_->write(data, size, timeoutMs);
        // Only the n bytes the inner stream took are kept, while writeSizes holds the size asked
        // for, so a short write shows as a difference.
        log_.written.append(data, n);
        return n;
    }

    long read(char* buffer, std::size_t capacity, std::uint32_t timeoutMs) override {
        log_.readCapacities.push_back(capacity);
        return inner_->read(buffer, capacity, timeoutMs);
    }

private:
    std::unique_ptr<service::HttpStream> inner_;
    StreamLog& log_;
};

}  // namespace

ReadResult Data(std::string bytes) {
    return {ReadResult::Kind::data, std::move(bytes)};
}
ReadResult EmptyRead() {
    return {ReadResult::Kind::empty, {}};
}
ReadResult ReadFailure() {
    return {ReadResult::Kind::failure, {}};
}

std::unique_ptr<service::HttpStream> FakeConnector::connect(const std::string& host,
                                                            std::uint16_t port,
                                                            std::uint32_t timeoutMs) {
    // Recorded before the script check, so a connect that fails is counted too.
    connects_.push_back({host, port, timeoutMs});
    if (scripts_.empty())
        return nullptr;
    logs_.push_back(std::make_unique<StreamLog>());
    auto stream = std::make_unique<ScriptedStream>(std::move(scripts_.front()), *logs_.back());
    scripts_.pop_front();
    return stream;
}

std::unique_ptr<service::HttpStream> RecordingConnector::connect(const std::string& host,
                                                                 std::uint16_t port,
                                                                 std::uint32_t timeoutMs) {
    auto inner = service::TcpConnector().connect(host, port, timeoutMs);
    // A failed connect adds no log, so streams() counts successful connects only.
    if (!inner)
        return nullptr;
    logs_.push_back(std::make_unique<StreamLog>());
    return std::make_unique<RecordingStream>(std::move(inner), *logs_.back());
}

}  // namespace tvl::test
