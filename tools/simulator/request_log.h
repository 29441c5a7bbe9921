// The last requests every simulated host received, for tests that check what the client sent
// (paths, header lines, bodies). Bounded; thread safe.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/simulator/faults.h"

namespace tvl::sim {

struct LoggedRequest {
    std::uint64_t seq = 0;
    HostId host = HostId::Account;
    std::string method;
    std::string target;
    // As received; the HTTP hosts list them sorted by name, the gateway in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool faulted = false;
};

class RequestLog {
public:
    static constexpr std::size_t kCapacity = 2000;

    // Stores the request and returns its sequence number (from 1).
    std::uint64_t add(LoggedRequest request);
    // Requests after `since`, optionally of one host, oldest first.
    std::vector<LoggedRequest> since(std::uint64_t seq, std::optional<HostId> host) const;
    void clear();
    static Json::Value ToJson(const LoggedRequest& request);

private:
    mutable std::mutex mutex_;
    std::deque<LoggedRequest> entries_;
    std::uint64_t next_ = 1;
};

}  // namespace tvl::sim
