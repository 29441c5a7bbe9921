#include "tools/simulator/faults.h"

#include <chrono>

#include "tools/simulator/json_util.h"

namespace tvl::sim {

namespace {

constexpr std::array<const char*, kHostCount> kHostNames = {
    "account", "network", "billing", "analytics", "config", "node1",
    "node2",   "gateway", "update",  "upd1",      "upd2"};
constexpr int kMaxDelayMs = 600000;

}  // namespace

const char* HostName(HostId id) {
    return kHostNames[static_cast<std::size_t>(id)];
}

std::optional<HostId> HostByName(std::string_view name) {
    for (std::size_t i = 0; i < kHostNames.size(); ++i) {
        if (name == kHostNames[i]) {
            return static_cast<HostId>(i);
        }
    }
    return std::nullopt;
}

// Absent members take the defaults of a fault without effect, and the ranges are checked after all
// members are read. A null error pointer is allowed and just drops the text.
std::optional<FaultSpec> FaultFromJson(const Json::Value& v, std::string* error) {
    auto fail = [error](const char* text) -> std::optional<FaultSpec> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    if (!v.isObject()) {
        return fail("a fault is a JSON object");
    }
    FaultSpec desc;
    desc.down = BoolMember(v, "down").value_or(false);
    desc.delayMs = static_cast<int>(IntMember(v, "delayMs").value_or(0));
    desc.status = static_cast<int>(IntMember(v, "status").value_or(0));
    desc.location = TextMember(v, "location");
    desc.malformed = BoolMember(v, "malformed").value_or(false);
    desc.truncate = BoolMember(v, "truncate").value_or(false);
    desc.remaining = static_cast<int>(IntMember(v, "count").value_or(-1));
    desc.pathPrefix = TextMember(v, "path");
    if (desc.delayMs < 0 || desc.delayMs > kMaxDelayMs) {
        return fail("\"delayMs\" must be between 0 and 600000");
    }
    if (desc.status != 0 && (desc.status < 100 || desc.status > 599)) {
        return fail("\"status\" must be an HTTP status (100-599)");
    }
    // An absent count becomes -1, meaning no limit. Zero is refused because take would never count
    // it down, making it act as unlimited.
    if (desc.remaining == 0 || desc.remaining < -1) {
        return fail("\"count\" must be positive");
    }
    // A line break would end the header field early and start another.
    if (desc.location.find_first_of("\r\n") != std::string::npos) {
        return fail("\"location\" must be one line");
    }
    return desc;
}

Json::Value FaultToJson(const FaultSpec& desc) {
    Json::Value v(Json::objectValue);
    v["down"] = desc.down;
    v["delayMs"] = desc.delayMs;
    v["status"] = desc.status;
    v["location"] = desc.location;
    v["malformed"] = desc.malformed;
    v["truncate"] = desc.truncate;
    v["count"] = desc.remaining;
    v["path"] = desc.pathPrefix;
    return v;
}

void FaultSet::set(HostId host, const FaultSpec& desc) {
    std::lock_guard lock(mutex_);
    specs_[static_cast<std::size_t>(host)] = desc;
}

void FaultSet::clear(HostId host) {
    set(host, FaultSpec{});
}

void FaultSet::clearAll() {
    std::lock_guard lock(mutex_);
    specs_.fill(FaultSpec{});
}

FaultSpec FaultSet::get(HostId host) const {
    std::lock_guard lock(mutex_);
    return specs_[static_cast<std::size_t>(host)];
}

bool FaultSet::down(HostId host) const {
    return get(host).down;
}

std::optional<FaultAction> FaultSet::take(HostId host, std::string_view path) {
    std::lock_guard lock(mutex_);
    FaultSpec& desc = specs_[static_cast<std::size_t>(host)];
    // A down host yields no action here and uses up none of its count; callers learn of it through
    // down(). An empty prefix matches every path.
    if (desc.empty() || desc.down || path.substr(0, desc.pathPrefix.size()) != desc.pathPrefix) {
        return std::nullopt;
    }
    FaultAction action;
    action.delayMs = desc.delayMs;
    action.status = desc.status;
    action.location = desc.location;
    action.malformed = desc.malformed;
    action.truncate = desc.truncate;
    // With a count of 2, the first request leaves 1 and the second reaches 0, which erases the
    // whole description. The action was copied beforehand, so that last request is still affected.
    // A count of -1 fails the first test and is never decremented.
    if (desc.remaining > 0 && --desc.remaining == 0) {
        desc = FaultSpec{};
    }
    return action;
}

bool FaultSet::delay(int ms) {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Waiting releases the mutex, so other requests and admin changes go on during a delay. The
    // predicate ignores stray wake-ups, and the fixed deadline keeps them from lengthening the
    // wait.
    wake_.wait_until(lock, deadline, [this] { return stopping_; });
    return !stopping_;
}

void FaultSet::stop() {
    {
        // The flag is set under the mutex so that a delay cannot test it, miss the notification
        // and then sleep its full time. It stays set until restart().
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void FaultSet::restart() {
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

Json::Value FaultSet::toJson() const {
    std::lock_guard lock(mutex_);
    Json::Value v(Json::objectValue);
    for (std::size_t i = 0; i < kHostCount; ++i) {
        if (!specs_[i].empty()) {
            v[kHostNames[i]] = FaultToJson(specs_[i]);
        }
    }
    return v;
}

}  // namespace tvl::sim
