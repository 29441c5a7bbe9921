/*
 * Assembles the service's addresses and keys and hands them out as one shared set per process.
 * Values start from the build settings, and a table pairing key names with member pointers lets an
 * INI document replace single fields. The current set is loaded on first use under a mutex; a
 * replacement is appended to a list instead of overwriting the old set, so references already
 * given out stay usable. A separate parser splits a host value into its host and port.
 */
#include "platform/endpoints.h"

#include <cstdlib>
#include <list>
#include <mutex>

#include "build_settings.h"

namespace tvl::platform {
namespace {

struct Field {
    const char* key;
    std::string Endpoints::*member;
};

// A member without an entry here still gets its build value but cannot be overridden, so a new
// field of Endpoints needs a line both here and in BuildEndpoints.
constexpr Field kFields[] = {
    {"accountHost", &Endpoints::accountHost},
    {"networkHost", &Endpoints::networkHost},
    {"billingHost", &Endpoints::billingHost},
    {"analyticsHost", &Endpoints::analyticsHost},
    {"configHost", &Endpoints::configHost},
    {"probeUrl", &Endpoints::probeUrl},
    {"servicePublicKey", &Endpoints::servicePublicKey},
    {"passwordKeyText", &Endpoints::passwordKeyText},
    {"portalUrl", &Endpoints::portalUrl},
    {"videoHost", &Endpoints::videoHost},
    {"speedTestUrl", &Endpoints::speedTestUrl},
    {"helpUrl", &Endpoints::helpUrl},
    {"homeUrl", &Endpoints::homeUrl},
    {"updateServiceUrl", &Endpoints::updateServiceUrl},
    {"updatePublicKey", &Endpoints::updatePublicKey},
    {"reportServerHost", &Endpoints::reportServerHost},
    {"wlanBackend", &Endpoints::wlanBackend},
};

constexpr std::string_view kSection = "endpoints";

struct CurrentState {
    std::mutex mutex;
    std::list<Endpoints> versions;  // the last one is current; nodes never move
    // Null until the first load or replacement. Both this pointer and the list are touched only
    // with the mutex held.
    const Endpoints* current = nullptr;
};

CurrentState& State() {
    static CurrentState state;
    return state;
}

}  // namespace

Endpoints BuildEndpoints() {
    Endpoints e;
    e.accountHost = build::kAccountHost;
    e.networkHost = build::kNetworkHost;
    e.billingHost = build::kBillingHost;
    e.analyticsHost = build::kAnalyticsHost;
    e.configHost = build::kConfigHost;
    e.probeUrl = build::kProbeUrl;
    e.servicePublicKey = build::kServicePublicKey;
    e.passwordKeyText = build::kPasswordKeyText;
    e.portalUrl = build::kPortalUrl;
    e.videoHost = build::kVideoHost;
    e.speedTestUrl = build::kSpeedTestUrl;
    e.helpUrl = build::kHelpUrl;
    e.homeUrl = build::kHomeUrl;
    e.updateServiceUrl = build::kUpdateServiceUrl;
    e.updatePublicKey = build::kUpdatePublicKey;
    e.reportServerHost = build::kReportServerHost;
    e.wlanBackend = build::kWlanBackend;
    return e;
}

void ApplyEndpointOverrides(Endpoints& endpoints, const IniDocument& overrides) {
    for (const Field& f : kFields) {
        // A key that is present but empty counts as an override: "videoHost=" clears the field,
        // while an absent key leaves it alone.
        if (std::optional<std::string> v = overrides.Get(kSection, f.key)) {
            endpoints.*f.member = std::move(*v);
        }
    }
}

Endpoints LoadEndpoints(const std::filesystem::path& file) {
    Endpoints e = BuildEndpoints();
    ApplyEndpointOverrides(e, LoadIniFile(file));
    return e;
}

Endpoints LoadEndpointsFromEnvironment() {
    const char* file = std::getenv("TAVRINNET_ENDPOINTS");
    if (file == nullptr || *file == '\0') {
        return BuildEndpoints();
    }
    return LoadEndpoints(file);
}

const Endpoints& CurrentEndpoints() {
    CurrentState& s = State();
    std::lock_guard guard(s.mutex);
    // Loading with the mutex held means that threads arriving together load once. If
    // SetCurrentEndpoints ran first, the environment is not consulted here.
    if (s.current == nullptr) {
        s.versions.push_back(LoadEndpointsFromEnvironment());
        s.current = &s.versions.back();
    }
    return *s.current;
}

void SetCurrentEndpoints(Endpoints endpoints) {
    CurrentState& s = State();
    std::lock_guard guard(s.mutex);
    s.versions.push_back(std::move(endpoints));
    s.current = &s.versions.back();
}

void ReloadCurrentEndpoints() {
    // The load is complete before SetCurrentEndpoints takes the mutex, so readers are not held up
    // by the file read.
    SetCurrentEndpoints(LoadEndpointsFromEnvironment());
}

std::optional<HostPort> SplitHostPort(std::string_view value, std::uint16_t defaultPort) {
    HostPort out{std::string(), defaultPort};
    std::string_view portText;
    if (!value.empty() && value.front() == '[') {
        std::size_t close = value.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // For "[::1]:80" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // the rest is ":80".
        out.host = std::string(value.substr(1, close - 1));
        std::string_view rest = value.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            portText = rest.substr(1);
            if (portText.empty()) {
                return std::nullopt;
            }
        }
    } else {
        std::size_t colon = value.rfind(':');
        if (colon != std::string_view::npos && value.find(':') != colon) {
            colon = std::string_view::npos;  // a bare IPv6 address has no port
        }
        // When colon is npos, substr takes the whole value as the host. For ":80" the host comes
        // out empty and is refused below.
        out.host = std::string(value.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = value.substr(colon + 1);
            if (portText.empty()) {
                return std::nullopt;
            }
        }
    }
    if (out.host.empty()) {
        return std::nullopt;
    }
    if (!portText.empty()) {
        unsigned long port = 0;
        for (char c : portText) {
            // Testing the range before each multiplication keeps long digit strings from
            // overflowing: "999999" stands at 99999 after five digits and is refused at the sixth.
            // "70000" passes the loop and is caught by the check after it.
            if (c < '0' || c > '9' || port > 65535) {
                return std::nullopt;
            }
            port = port * 10 + static_cast<unsigned long>(c - '0');
        }
        if (port == 0 || port > 65535) {
            return std::nullopt;
        }
        out.port = static_cast<std::uint16_t>(port);
    }
    return out;
}

}  // namespace tvl::platform
