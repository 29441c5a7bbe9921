// Addresses and keys of the service: the build's values (build_settings.h), each of which the
// INI file named by TAVRINNET_ENDPOINTS (section "endpoints") may override; a missing key keeps
// the build's value. See docs/endpoints.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ini.h"

namespace tvl::platform {

struct Endpoints {
    std::string accountHost;  // host names; each may carry ":port"
    std::string networkHost;
    std::string billingHost;
    std::string analyticsHost;
    std::string configHost;
    std::string probeUrl;
    std::string servicePublicKey;  // Base64 DER SubjectPublicKeyInfo
    std::string passwordKeyText;   // Base64 of the saved-password key
    std::string portalUrl;
    std::string videoHost;
    std::string speedTestUrl;
    std::string helpUrl;
    std::string homeUrl;
    std::string updateServiceUrl;
    std::string updatePublicKey;  // Base64 Ed25519 key of the file lists; empty: not checked
    std::string reportServerHost;
    std::string wlanBackend;  // "sim:PATH" or "nm"

    bool operator==(const Endpoints&) const = default;
};

// The build's values.
Endpoints BuildEndpoints();
// Replaces every field whose key is present in section "endpoints" of `overrides`.
void ApplyEndpointOverrides(Endpoints& endpoints, const IniDocument& overrides);
// The build's values with the overrides of `file` (none when the file is missing).
Endpoints LoadEndpoints(const std::filesystem::path& file);
// The build's values with the overrides of $TAVRINNET_ENDPOINTS, when set.
Endpoints LoadEndpointsFromEnvironment();

// The process's endpoints, loaded from the environment on first use. Any thread.
const Endpoints& CurrentEndpoints();
// Tests: replace the current endpoints, or load them again from the environment. References
// handed out earlier stay valid (old values are kept until exit) but show the old values.
void SetCurrentEndpoints(Endpoints endpoints);
void ReloadCurrentEndpoints();

struct HostPort {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const HostPort&) const = default;
};

// "host", "host:port", "[v6]" or "[v6]:port"; the port, when present, wins over `defaultPort`.
// nullopt for an empty host or a port that is not 1..65535.
std::optional<HostPort> SplitHostPort(std::string_view value, std::uint16_t defaultPort);

}  // namespace tvl::platform
