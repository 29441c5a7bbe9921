#include "platform/wlan/wlan.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/log.h"
#include "platform/wlan/backends.h"

namespace tvl::platform::wlan {
namespace {

class NoAdapterHandle final : public ClientHandle {
public:
    explicit NoAdapterHandle(std::uint32_t version) : version_(version) {}
    std::uint32_t negotiatedVersion() const override { return version_; }
    Status enumInterfaces(std::vector<InterfaceInfo>& out) override {
        out.clear();
        return Status::Ok;
    }
    Status getAvailableNetworks(const std::string&, std::uint32_t,
                                std::vector<AvailableNetwork>& out) override {
        out.clear();
        return Status::NotFound;
    }
    Status connect(const std::string&, const ConnectionParams&) override {
        return Status::NotFound;
    }
    Status disconnect(const std::string&) override { return Status::NotFound; }

private:
    std::uint32_t version_;
};

class NoAdapterBackend final : public Backend {
public:
    explicit NoAdapterBackend(std::string why) : why_(std::move(why)) {}
    std::unique_ptr<ClientHandle> open(std::uint32_t clientVersion, Status* status) override {
        if (!logged_.exchange(true))
            DebugLog(why_);
        if (status)
            *status = Status::Ok;
        return std::make_unique<NoAdapterHandle>(clientVersion);
    }

private:
    std::string why_;
    std::atomic<bool> logged_{false};
};

}  // namespace

std::string_view StatusName(Status status) {
    switch (status) {
        case Status::Ok:
            return "ok";
        case Status::ServiceUnavailable:
            return "service unavailable";
        case Status::NotFound:
            return "not found";
        case Status::InvalidParameter:
            return "invalid parameter";
        case Status::Failed:
            return "failed";
    }
    return "unknown";
}

bool Ssid::assign(std::string_view text) {
    bytes.fill(0);
    if (text.size() > kMaxSsidBytes) {
        length = 0;
        return false;
    }
    std::copy(text.begin(), text.end(), bytes.begin());
    length = static_cast<std::uint32_t>(text.size());
    return true;
}

std::unique_ptr<Backend> CreateNoAdapterBackend(std::string why) {
    return std::make_unique<NoAdapterBackend>(std::move(why));
}

std::unique_ptr<Backend> CreateBackend(std::string_view name) {
    constexpr std::string_view kSim = "sim:";
    if (name.starts_with(kSim) && name.size() > kSim.size()) {
        return CreateSimBackend(std::filesystem::path(name.substr(kSim.size())));
    }
    if (name == "nm")
        return CreateNmBackend();
    return CreateNoAdapterBackend("wlan: unknown back end \"" + std::string(name) +
                                  "\" (expected \"sim:PATH\" or \"nm\"); no wireless adapter");
}

}  // namespace tvl::platform::wlan
