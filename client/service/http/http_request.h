// Request preparation for CHttpClient: URL escaping and splitting, Location resolution, and the
// request head. Pure functions over strings, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::service {

struct HttpRequestOptions;

// Longest escaped URL a request accepts.
inline constexpr std::size_t kMaxUrlLength = 2083;

// Up to the first "?" or "#", every byte other than letters, digits and !'()*-./:_~% becomes
// "%" and two lowercase hex digits (UTF-8 bytes each on their own); the rest stays as it is.
std::string EscapeUrl(std::string_view url);

struct HttpTarget {
    std::string url;     // the escaped URL
    std::string origin;  // its "http://host[:port]" part, as written
    std::string host;    // as written in the URL
    std::uint16_t port;  // from the URL, else the request's default
    std::string path;    // never empty
    std::string query;   // with its "?", or empty; the fragment is not part of it
};

// Escapes and splits `url`; nullopt when it is empty, longer than kMaxUrlLength once escaped,
// not "http", has no host or a bad port, or carries a CR, LF or NUL in its query or fragment
// (they would end the request line early).
std::optional<HttpTarget> PrepareHttpUrl(std::string_view url, std::uint16_t defaultPort);

// The URL a redirect's Location names, seen from `current`: an absolute URL as it stands, a
// value starting with "/" in place of the path and query, anything else in place of what
// follows the last "/" of the path.
std::string ResolveLocation(const HttpTarget& current, std::string_view location);

// The request head: request line, Content-Length (body only), Content-Type (when given),
// the extra lines, Host (bare host name), the caller's User-Agent line and the empty line. Nullopt
// when the extra lines are not whole lines ending in CR LF, hold an empty line, or carry a CR, LF
// or NUL inside a line, or the content type or method does: a value that would add lines of its own
// to the head is never sent.
std::optional<std::string> BuildRequestHead(const HttpTarget& target,
                                            const HttpRequestOptions& options);

// True when `block` is whole header lines: each non-empty, ending in CR LF, with no other CR,
// LF or NUL.
bool IsHeaderLines(std::string_view block);

}  // namespace tvl::service
