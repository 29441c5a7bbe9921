// The update service's server list and the order the servers are tried in.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::updater {

inline constexpr std::size_t kMaxServers = 100;

// The answer of "/getser": nullopt (no server) when the untrimmed answer is exactly "no", or
// the answer without surrounding blanks and control bytes splits into no lines or into more
// than kMaxServers lines (at CR LF, LF or CR). Lines are kept as they are, empty ones too; a
// line that is no server host fails that server only (IsServerHost).
std::optional<std::vector<std::string>> ParseServerList(std::string_view answer);

// "host" or "host:port": a host name of letters, digits, "-" and "." (an IPv4 address is one)
// and an optional port 1-65535. Nothing else may reach a URL of ours from the list.
bool IsServerHost(std::string_view line);

// Draws a number in [0, bound).
using RandomIndex = std::function<std::size_t(std::size_t bound)>;
RandomIndex SystemRandom();

// The indices in the order they are tried: two picks (both 0 for one server; two different
// random ones otherwise), then every other server in list order.
std::vector<std::size_t> ServerOrder(std::size_t count, const RandomIndex& random);

}  // namespace tvl::updater
