/*
 * Turns a URL and a set of options into the text of a request, as string work without shared
 * state. PrepareHttpUrl() escapes the URL first and splits the escaped copy, so BuildRequestHead()
 * can append path and query as they are. The head is put together after the caller's own values
 * pass a check for line breaks. For a redirect, ResolveLocation() combines the split target with
 * the Location value into a URL that has to be split again.
 */
#include "client/service/http/http_request.h"

#include <algorithm>
#include <cstring>

#include "client/service/http/http_client.h"
#include "platform/ascii.h"

namespace tvl::service {
namespace {

using platform::IsAsciiDigit;
using platform::IsAsciiLetter;

// The percent sign is on the list so that a URL escaped already is not escaped twice: "%20" stays
// "%20" instead of becoming "%2520".
bool KeptAsIs(char c) {
    // strchr finds the terminator for c == NUL, which must be escaped like any other byte.
    return IsAsciiLetter(c) || IsAsciiDigit(c) ||
           (c != '\0' && std::strchr("!'()*-./:_~%", c) != nullptr);
}

bool IsHttpScheme(std::string_view scheme) {
    return platform::EqualsNoCase(scheme, "http");
}

// "scheme:" at the start (a letter, then letters, digits, "+", "-", "."), as URLs name theirs.
bool HasScheme(std::string_view url) {
    if (url.empty() || !IsAsciiLetter(url.front()))
        return false;
    for (char c : url) {
        if (c == ':')
            return true;
        // Any other byte before the first colon means a relative reference: "img/a:b" stops at the
        // slash and is not taken for a URL with a scheme.
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    // Five digits keep the sum at 99999 or less, so it cannot overflow before the range check.
    // Leading zeros count as digits: "00080" is port 80, "000080" is refused.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!IsAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string EscapeUrl(std::string_view url) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(url.size());
    std::size_t i = 0;
    for (; i < url.size() && url[i] != '?' && url[i] != '#'; ++i) {
        char c = url[i];
        if (KeptAsIs(c)) {
            out.push_back(c);
        } else {
            // char may be signed; without the cast a byte such as 0xC3 could shift to a negative
            // index into kHex.
            auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    out.append(url.substr(i));
    return out;
}

std::optional<HttpTarget> PrepareHttpUrl(std::string_view url, std::uint16_t defaultPort) {
    if (url.empty())
        return std::nullopt;
    HttpTarget target;
    target.url = EscapeUrl(url);
    if (target.url.size() > kMaxUrlLength)
        return std::nullopt;
    // The views below point into target.url, so that string must not change until the parts are
    // copied out.
    const std::string_view escaped = target.url;

    const std::size_t tailStart = std::min(escaped.find_first_of("?#"), escaped.size());
    const std::string_view tail = escaped.substr(tailStart);
    if (tail.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = escaped.substr(0, tailStart);

    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || !IsHttpScheme(rest.substr(0, colon))) {
        return std::nullopt;
    }
    rest.remove_prefix(colon + 1);
    if (rest.substr(0, 2) != "//")
        return std::nullopt;
    rest.remove_prefix(2);

    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    target.origin = escaped.substr(0, colon + 3 + authority.size());
    target.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

    target.port = defaultPort;
    std::string_view host = authority;
    if (std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        std::string_view portText = authority.substr(portColon + 1);
        if (!portText.empty()) {
            auto port = ParsePort(portText);
            if (!port)
                return std::nullopt;
            target.port = *port;
        }
    }
    if (host.empty())
        return std::nullopt;
    target.host = std::string(host);

    if (!tail.empty() && tail.front() == '?')
        target.query = std::string(tail.substr(0, tail.find('#')));
    return target;
}

std::string ResolveLocation(const HttpTarget& current, std::string_view location) {
    if (HasScheme(location))
        return std::string(location);
    if (!location.empty() && location.front() == '/')
        return current.origin + std::string(location);
    // The path starts with "/", so rfind() finds one: from "/a/b" the directory is "/a/", and "c"
    // resolves to "/a/c".
    const std::string_view directory =
        std::string_view(current.path).substr(0, current.path.rfind('/') + 1);
    return current.origin + std::string(directory) + std::string(location);
}

bool IsHeaderLines(std::string_view block) {
    constexpr std::string_view kBreaks("\r\n\0", 3);
    while (!block.empty()) {
        const std::size_t end = block.find("\r\n");
        // An end of 0 is an empty line, which would close the head early; npos is a last line
        // without its CR LF.
        if (end == 0 || end == std::string_view::npos ||
            block.substr(0, end).find_first_of(kBreaks) != std::string_view::npos) {
            return false;
        }
        block.remove_prefix(end + 2);
    }
    return true;
}

std::optional<std::string> BuildRequestHead(const HttpTarget& target,
                                            const HttpRequestOptions& options) {
    constexpr std::string_view kBreaks("\r\n\0", 3);
    if ((options.extraHeaders && !IsHeaderLines(*options.extraHeaders)) ||
        (!options.userAgentLine.empty() && !IsHeaderLines(options.userAgentLine)) ||
        (options.contentType && options.contentType->find_first_of(kBreaks) != std::string::npos) ||
        options.method.empty() || options.method.find_first_of(" \r\n\0") != std::string::npos) {
        return std::nullopt;
    }
    std::string head;
    head.reserve(256 + (options.extraHeaders ? options.extraHeaders->size() : 0));
    head.append(options.method).append(" ").append(target.path).append(target.query);
    head.append(" HTTP/1.1\r\n");
    if (options.body && !options.body->empty()) {
        head.append("Content-Length: ").append(std::to_string(options.body->size())).append("\r\n");
    }
    if (options.contentType && !options.contentType->empty()) {
        head.append("Content-Type: ").append(*options.contentType).append("\r\n");
    }
    if (options.extraHeaders) {
        head.append(*options.extraHeaders);
    }
    head.append("Host: ").append(target.host).append("\r\n");
    // This line brings its own CR LF, so when it is empty nothing is added, and the next append
    // still makes the empty line that ends the head.
    head.append(options.userAgentLine);
    head.append("\r\n");
    return head;
}

}  // namespace tvl::service
