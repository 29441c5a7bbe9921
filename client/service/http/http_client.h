// The blocking HTTP/1.1 client every service call uses: plain HTTP over TCP, one connection at
// a time, each wait bounded by poll(). A client lives on the worker thread that made it and is
// used by that thread only; destroying it closes its connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::platform {
class Clock;
}

namespace tvl::service {

class HttpConnector;

// The most body bytes a request accepts unless it says otherwise.
inline constexpr std::size_t kDefaultMaxBodyBytes = 8 * 1024 * 1024;

struct HttpRequestOptions {
    std::string method = "GET";
    std::optional<std::string> extraHeaders;  // complete lines, each ending in CR LF
    std::optional<std::string> contentType;
    std::optional<std::string> body;
    // The complete User-Agent line with its CR LF; each program sends its own. Empty: none.
    std::string userAgentLine;
    // For the connect and for each single write or read; one exchange (connect, request,
    // response) also ends after kOverallTimeouts of it, however the peer paces its bytes.
    std::uint32_t timeoutMs = 10000;
    std::uint16_t port = 80;      // when the URL names none
    bool followRedirects = true;  // false: a 301/302/303 ends the request as failed
    // The most body bytes accepted; a longer body fails the request (status kept). Service
    // answers are small; large downloads stream to disk through their own sink instead.
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    // Large downloads: the body of a success answer (2xx) goes to this callback piece by piece
    // as it arrives instead of into memory (responseBody() stays empty, maxBodyBytes does not
    // apply). Returning false ends the request as failed (a full disk). Other answers (errors,
    // redirects) are read into memory as usual.
    std::function<bool(std::string_view)> bodySink;
    // The connect's wait when it differs from timeoutMs.
    std::optional<std::uint32_t> connectTimeoutMs;
    // False: no overall deadline for the exchange, only each single wait is bounded by
    // timeoutMs (a download of any size from a peer that keeps sending).
    bool overallDeadline = true;
};

class CHttpClient {
public:
    // Most redirects one request follows; the next one fails the request.
    static constexpr int kMaxRedirects = 10;
    // One exchange's overall deadline, in request time-outs.
    static constexpr int kOverallTimeouts = 3;

    CHttpClient();
    // With another way to open connections, and the clock that times the overall deadline
    // (tests).
    explicit CHttpClient(HttpConnector& connector);
    CHttpClient(HttpConnector& connector, platform::Clock& clock);
    ~CHttpClient();  // closes the connection
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // One exchange; true when a complete response with a success status (200-206, 304, 305)
    // was read. A client that is still connected sends over its open connection whatever host
    // the URL names: call disconnect() first to talk to another host. A connection whose
    // response cannot be followed by another (body read to the close, "Connection: close",
    // HTTP/1.0 without keep-alive, failure, time-out) is closed when the exchange ends. A
    // redirect to another host or port drops the extra-header lines named "Authorization".
    bool request(std::string_view url, const HttpRequestOptions& options = {});
    int statusCode() const;  // -1 when no status line was read
    std::string_view responseBody() const;
    std::string_view received()
        const;  // every byte of the last response (decoded body when chunked)
    // A header field of the last response (case-insensitive name; repeated fields joined by ",").
    std::optional<std::string> header(std::string_view name) const;
    bool connected() const;
    void disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tvl::service
