// The wireless layer: what the client asks of the system's Wi-Fi service (open a client handle,
// list the interfaces, read the available-network list, connect by SSID, disconnect).
//
// A Backend stands for the system's service; each operation opens a ClientHandle, works through
// it and destroys it, which closes the handle and frees everything it returned. Back ends:
// "sim:PATH" (a radio environment in a JSON file shared with the service simulator, see
// radio_file.h) and "nm" (NetworkManager through libnm; docs/wlan.md).
//
// Thread safety: a Backend may be shared between threads; a ClientHandle belongs to the thread
// that opened it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::platform::wlan {

// Result of a call. Callers of the scan only test for Ok; the rest helps logs and tests.
enum class Status {
    Ok,
    ServiceUnavailable,  // no wireless service to talk to
    NotFound,            // unknown interface, or no network of that SSID to connect to
    InvalidParameter,    // bad client version, SSID too long, unsupported connection mode
    Failed,              // the service answered but the operation failed (e.g. file not written)
};
std::string_view StatusName(Status status);

inline constexpr std::size_t kMaxSsidBytes = 32;

// An SSID as the radio carries it: up to 32 arbitrary bytes (not necessarily text).
struct Ssid {
    std::uint32_t length = 0;
    std::array<std::uint8_t, kMaxSsidBytes> bytes{};

    // The first min(length, 32) bytes.
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes.data()),
                length < kMaxSsidBytes ? length : kMaxSsidBytes};
    }
    // False (and the SSID left empty) when `text` is longer than 32 bytes.
    bool assign(std::string_view text);
    friend bool operator==(const Ssid& a, const Ssid& b) { return a.view() == b.view(); }
};

enum class BssType : std::uint32_t { Infrastructure = 1, Independent = 2, Any = 3 };

// Bits of AvailableNetwork::flags.
inline constexpr std::uint32_t kNetworkConnected = 0x1;   // the interface is on this network
inline constexpr std::uint32_t kNetworkHasProfile = 0x2;  // the entry belongs to a stored profile

// Flags of GetAvailableNetworks.
inline constexpr std::uint32_t kIncludeAllAdhocProfiles = 0x1;
inline constexpr std::uint32_t kIncludeAllManualHiddenProfiles = 0x2;

// One record of the available-network list; a plain value, copied whole and handed back to
// connect.
struct AvailableNetwork {
    std::string profileName;  // empty unless the entry belongs to a stored profile
    Ssid ssid;
    BssType bssType = BssType::Infrastructure;
    std::uint32_t signalQuality = 0;  // 0..100
    std::uint32_t flags = 0;          // kNetworkConnected | kNetworkHasProfile
};

struct InterfaceInfo {
    std::string id;  // what the other calls take to name the interface
    std::string description;
    std::string mac;  // "00:11:22:33:44:55", empty when unknown
};

enum class ConnectionMode : std::uint32_t {
    Profile = 0,
    TemporaryProfile = 1,
    DiscoverySecure = 2,
    DiscoveryUnsecure = 3,
};

struct ConnectionParams {
    ConnectionMode mode = ConnectionMode::DiscoveryUnsecure;
    std::string profileName;  // profile modes only
    Ssid ssid;
    BssType bssType = BssType::Infrastructure;
    std::uint32_t flags = 0;
};

// One open client handle. Destroying it closes the handle. Output vectors are cleared and
// refilled, so a caller that keeps them reuses their storage.
class ClientHandle {
public:
    virtual ~ClientHandle() = default;

    // The version agreed when the handle was opened.
    virtual std::uint32_t negotiatedVersion() const = 0;
    // The wireless interfaces; an empty list (Ok) means the PC has no adapter.
    virtual Status enumInterfaces(std::vector<InterfaceInfo>& out) = 0;
    // The networks the service already knows for `interfaceId`, in its order (no new scan).
    virtual Status getAvailableNetworks(const std::string& interfaceId, std::uint32_t flags,
                                        std::vector<AvailableNetwork>& out) = 0;
    // Starts a connection; the service completes it in the background.
    virtual Status connect(const std::string& interfaceId, const ConnectionParams& params) = 0;
    virtual Status disconnect(const std::string& interfaceId) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Opens a client handle for `clientVersion` (1 or 2). Null when the service is unavailable
    // (or the version is not supported); `status` (optional) says why.
    virtual std::unique_ptr<ClientHandle> open(std::uint32_t clientVersion,
                                               Status* status = nullptr) = 0;
};

// The back end named by `name`: "sim:PATH" or "nm". Any other name yields a back end without an
// adapter, with a log line saying why.
std::unique_ptr<Backend> CreateBackend(std::string_view name);

// The process's back end, created at first use from the endpoints setting `wlanBackend`
// (CurrentEndpoints()). Any thread.
Backend& DefaultBackend();

}  // namespace tvl::platform::wlan
