#include "client/hotspot/gateway_params.h"

namespace tvl::hotspot {
namespace {

constexpr std::string_view kInterceptionMark = "HTTP/1.0 307";
constexpr std::string_view kLocationMark = "Location: ";

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value after `key` in `url`, up to the next "&".
std::string ValueAfter(std::string_view url, std::string_view key) {
    const std::size_t at = url.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = url.substr(at + key.size());
    // Without a further "&", find gives npos and substr takes everything to the end of the URL.
    return std::string(rest.substr(0, rest.find('&')));
}

// `value` with the bytes that would end the request line, start a fragment or a new parameter
// percent-escaped; every other byte (its own "%" escapes included) stays as it is.
std::string QueryValue(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '#' || c == '&') {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool IsGatewayInterception(std::string_view received) {
    return received.find(kInterceptionMark) != std::string_view::npos;
}

std::optional<std::string> ReadLocationUrl(std::string_view received) {
    const std::size_t at = received.find(kLocationMark);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = received.substr(at + kLocationMark.size());
    // If only blanks remain, find_first_not_of gives npos; the min limits that to the size,
    // because removing more than the view holds is undefined.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    std::size_t end = 0;
    while (end < rest.size() && end < kMaxLocationLength && rest[end] != '\0' &&
           !IsWhiteSpace(rest[end])) {
        ++end;
    }
    if (end == 0) {
        return std::nullopt;
    }
    return std::string(rest.substr(0, end));
}

GatewayParams ParseGatewayParams(std::string_view url) {
    GatewayParams params;
    params.gwAddress = ValueAfter(url, "gw_address=");
    params.gwPort = ValueAfter(url, "gw_port=");
    params.gwId = ValueAfter(url, "gw_id=");
    params.mac = ValueAfter(url, "mac=");
    return params;
}

GatewayParams ReadGatewayParams(std::string_view received) {
    const auto url = ReadLocationUrl(received);
    return url ? ParseGatewayParams(*url) : GatewayParams{};
}

std::string StartNetworkTarget(const GatewayParams& params, std::string_view offClient) {
    std::string target = "/api/client/startnetwork?gw_id=" + QueryValue(params.gwId) +
                         "&gw_address=" + QueryValue(params.gwAddress) +
                         "&gw_port=" + QueryValue(params.gwPort) + "&mac=" + QueryValue(params.mac);
    if (!offClient.empty()) {
        target.append("&off_client=").append(QueryValue(offClient));
    }
    return target;
}

}  // namespace tvl::hotspot
