// The hotspot gateway's identity as its captive-portal redirect names it, and the query of the
// start request that hands it back to the service. Pure functions over texts; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvl::hotspot {

// The four values of the redirect's Location URL, each exactly as it stands there (still
// URL-escaped): they go back to the service the same way, never decoded or re-escaped.
struct GatewayParams {
    std::string gwAddress;  // after "gw_address="
    std::string gwPort;     // after "gw_port="
    std::string gwId;       // after "gw_id="
    std::string mac;        // after "mac="

    bool operator==(const GatewayParams&) const = default;
};

// The gateway's interception is an "HTTP/1.0 307" head; any other bytes mean no hotspot gateway.
bool IsGatewayInterception(std::string_view received);

// Longest Location URL read; a longer one is cut there.
inline constexpr std::size_t kMaxLocationLength = 1023;

// The URL after the first "Location: " of `received`: blanks after it are skipped, then the run
// of characters up to the first white space (or NUL), at most kMaxLocationLength. nullopt when
// there is no "Location: " or the run is empty. A line end right after the colon is never read
// across: an empty Location stays empty.
std::optional<std::string> ReadLocationUrl(std::string_view received);

// Each value follows the first occurrence of its key anywhere in `url` and runs to the next "&"
// (or to the end of the URL when it is the last one); a key that is missing gives an empty value.
GatewayParams ParseGatewayParams(std::string_view url);

// The values named by an interception's bytes; all empty when it carries no Location URL.
GatewayParams ReadGatewayParams(std::string_view received);

// "/api/client/startnetwork?gw_id=..&gw_address=..&gw_port=..&mac=..", with "&off_client=.."
// appended when `offClient` is not empty. Values are inserted as they stand, except for the bytes
// that would break the request line or change the query (controls, space, DEL, "#", "&"), which
// become "%" and two upper-case hex digits: an ordinary value reaches the service unchanged.
std::string StartNetworkTarget(const GatewayParams& params, std::string_view offClient = {});

}  // namespace tvl::hotspot
