// The blocking HTTP/1.1 client every service call uses: plain HTTP over TCP, one connection at
// a time, each wait bounded by poll(). Used by the one thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::service {

struct HttpRequestOptions {
    std::string method = "GET";
    std::optional<std::string> extraHeaders;  // complete lines, each ending in CR LF
    std::optional<std::string> contentType;
    std::optional<std::string> body;
    std::uint32_t timeoutMs = 10000;
    std::uint16_t port = 80;
    bool followRedirects = true;
};

class CHttpClient {
public:
    CHttpClient();
    ~CHttpClient();  // closes the connection
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    // One exchange; true when a complete response with a success status was read.
    bool request(std::string_view url, const HttpRequestOptions& options = {});
    int statusCode() const;              // -1 when no status line was read
    std::string_view responseBody() const;
    std::string_view received() const;   // every byte of the last response (decoded body when chunked)
    // A header field of the last response (case-insensitive name; repeated fields joined by ",").
    std::optional<std::string> header(std::string_view name) const;
    void disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tvl::service
