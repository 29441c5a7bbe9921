// Faults injected per simulated host through the admin interface: a host down (it refuses or
// closes connections), slow answers, an HTTP error status, malformed JSON, a truncated answer.
// A fault may be limited to paths beginning with a prefix and to a number of requests.
// Thread safe.
#pragma once

#include <json/json.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::sim {

enum class HostId {
    Account,
    Network,
    Billing,
    Analytics,
    Config,
    Node1,
    Node2,
    Gateway,
    Update,  // the update service's server list
    Upd1,    // the two update servers
    Upd2,
};
inline constexpr std::size_t kHostCount = 11;

const char* HostName(HostId id);
std::optional<HostId> HostByName(std::string_view name);

struct FaultSpec {
    bool down = false;
    int delayMs = 0;
    int status = 0;        // answer with this HTTP status instead
    std::string location;  // "Location" of a 3xx status
    bool malformed = false;
    bool truncate = false;
    int remaining = -1;  // requests still affected; -1 without limit
    std::string pathPrefix;

    bool empty() const { return !down && delayMs <= 0 && status == 0 && !malformed && !truncate; }
};

// What to do to one request.
struct FaultAction {
    int delayMs = 0;
    int status = 0;
    std::string location;
    bool malformed = false;
    bool truncate = false;
};

// The body a malformed answer carries: not JSON, and without the text "\"status\":200".
inline constexpr std::string_view kMalformedBody = "{\"status\":\"200\",\"data\":{\"url\":";

// Parses the admin's description; error text on failure.
std::optional<FaultSpec> FaultFromJson(const Json::Value& v, std::string* error);
Json::Value FaultToJson(const FaultSpec& desc);

class FaultSet {
public:
    void set(HostId host, const FaultSpec& desc);
    void clear(HostId host);
    void clearAll();
    FaultSpec get(HostId host) const;
    bool down(HostId host) const;
    // The fault for one request to `path`, using up one of its requests; nullopt when none.
    std::optional<FaultAction> take(HostId host, std::string_view path);
    // Sleeps `ms` unless the simulator stops first; false when it stopped.
    bool delay(int ms);
    // Wakes every delay and makes later ones return at once.
    void stop();
    void restart();
    Json::Value toJson() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::array<FaultSpec, kHostCount> specs_{};
};

}  // namespace tvl::sim
