// Incremental parser of one HTTP/1.1 response, fed the bytes as they arrive. It owns the receive
// buffer: the caller reads straight into prepare() and hands the count to commit(). It never
// allocates from a length the peer announces (Content-Length, chunk sizes): the buffer only grows
// with bytes that actually arrived. Kept apart from the socket code so it can be fuzzed.
// Not thread safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tvl::service {

// Header fields by name, names compared without regard to case; a repeated name keeps one entry
// whose values are joined with "," in the order received. Names are found through a hash index,
// so a head of many fields costs linear time.
class HttpHeaderFields {
public:
    void add(std::string_view name, std::string_view value);
    std::optional<std::string> get(std::string_view name) const;
    // True when the field is a comma-separated list holding `token` (case-insensitive).
    bool hasToken(std::string_view name, std::string_view token) const;
    void clear() {
        fields_.clear();
        index_.clear();
    }
    std::size_t size() const { return fields_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
    std::unordered_map<std::string, std::size_t> index_;  // lower-case name to its entry
};

class HttpResponseParser {
public:
    enum class State { Head, Body, Done, Failed };

    // How much one read asks for while the head, then the body, is read.
    static constexpr std::size_t kHeadReadSize = 2048;
    static constexpr std::size_t kBodyReadSize = 4096;
    // A body that goes to a sink is read in larger pieces (fewer calls for large downloads).
    static constexpr std::size_t kSinkReadSize = 64 * 1024;
    // Fields whose name or value reach this length are ignored.
    static constexpr std::size_t kMaxFieldLength = 1024;
    // Bounds on what a peer may send; past one the response fails (its status kept when the
    // status line arrived). Every answer read here is a small JSON text or a small page; the
    // body's bound is the default of reset().
    static constexpr std::size_t kMaxHeadSize = 64 * 1024;
    static constexpr std::size_t kMaxFieldLines = 256;
    static constexpr std::size_t kMaxBodySize = 8 * 1024 * 1024;

    HttpResponseParser();

    // Starts a new response. `bodyless`: the request was a HEAD, whose answer has no body.
    // `maxBody`: the most body bytes (raw, chunk framing included) accepted.
    void reset(bool bodyless = false, std::size_t maxBody = kMaxBodySize);
    // From the next head on, the body of a success answer (2xx) is handed to `sink` as it is
    // parsed and not kept (body() is empty); the sink returning false fails the response.
    // Empty: bodies are kept. reset() keeps the sink.
    void setBodySink(std::function<bool(std::string_view)> sink) { sink_ = std::move(sink); }

    // Room for `n` more bytes at the end of the receive buffer; valid until the next call.
    // Throws std::bad_alloc when memory runs out (as does parsing).
    char* prepare(std::size_t n);
    // `n` bytes were written into the room from prepare(); parses them.
    void commit(std::size_t n);
    void feed(std::string_view bytes);
    // The peer closed, or a read failed or timed out: a body read to the close ends here;
    // anything else incomplete fails.
    void endOfStream();

    State state() const { return state_; }
    bool finished() const { return state_ == State::Done || state_ == State::Failed; }
    std::size_t readSize() const {
        return state_ == State::Head ? kHeadReadSize : (sinking_ ? kSinkReadSize : kBodyReadSize);
    }

    int statusCode() const { return status_; }
    const HttpHeaderFields& headers() const { return headers_; }
    // Every byte received; after a chunked body, the head followed by the decoded body.
    std::string_view received() const { return {buffer_.get(), size_}; }
    std::string_view body() const;
    // The response asked for its connection to be closed ("Connection: close").
    bool connectionClose() const { return headers_.hasToken("Connection", "close"); }
    // The connection may carry another request: the response is complete, its body did not end
    // with the peer's close, and neither "Connection: close" nor HTTP/1.0 without keep-alive
    // ends it.
    bool connectionReusable() const;

private:
    enum class BodyMode { None, Length, Chunked, ToClose };
    enum class ChunkStep { SizeLine, Data, DataEnd, Trailer };

    void grow(std::size_t needed);
    void parse();
    bool parseHead();
    void startBody();
    void parseLengthBody();
    void parseChunked();
    // Header lines [from, to) of the buffer (each ending in CR LF) into `fields`; with a filter,
    // only names on it are kept.
    // False when the lines pass kMaxFieldLines.
    bool parseFieldLines(std::size_t from, std::size_t to, const std::vector<std::string>* filter);
    // The next CR LF at or after `from`, remembering how far a search got so that a line that
    // arrives in small pieces is not scanned again from its start.
    std::optional<std::size_t> findLineEnd(std::size_t from);
    void finishChunked();
    // Hands the body bytes parsed so far to the sink and drops them from the buffer.
    void drainToSink();
    bool deliver(std::string_view bytes);
    void fail() { state_ = State::Failed; }

    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> buffer_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;

    State state_ = State::Head;
    bool bodyless_ = false;
    std::size_t maxBody_ = kMaxBodySize;
    int status_ = -1;
    bool http10_ = false;
    HttpHeaderFields headers_;
    std::size_t scanFrom_ = 0;  // where the search for the end of the head or a line resumes

    BodyMode mode_ = BodyMode::None;
    std::size_t bodyStart_ = 0;
    std::size_t bodyLength_ = 0;
    std::uint64_t contentLength_ = 0;

    ChunkStep chunkStep_ = ChunkStep::SizeLine;
    std::size_t parsePos_ = 0;  // next raw byte of the chunked body
    std::uint64_t chunkLeft_ = 0;
    std::size_t trailerStart_ = 0;
    std::string decoded_;

    std::function<bool(std::string_view)> sink_;
    bool sinking_ = false;         // this response's body goes to sink_
    std::uint64_t delivered_ = 0;  // body bytes handed to sink_
};

}  // namespace tvl::service
