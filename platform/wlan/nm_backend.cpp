// The `nm` back end: NetworkManager through libnm, on a D-Bus connection of its own to the system
// bus. One NMClient lives as long as the back end; its cache follows NetworkManager's signals, so
// a scan reads memory and sends nothing (docs/wlan.md). Every wait is bounded by the options'
// bound; a service that is missing or silent makes open() fail, which the client shows as an
// empty list.
#include <glib.h>
// nm-errors.h lacks C linkage markers in this libnm; the other headers have them.
extern "C" {
#include <nm-errors.h>
}
#include <NetworkManager.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/wlan/backends.h"
#include "platform/wlan/nm_loop.h"
#include "platform/wlan/nm_networks.h"

namespace tvl::platform::wlan {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Scans older than this make the back end ask for a new one, at most once per this interval.
constexpr auto kRescanAge = std::chrono::seconds(30);
// After a failed attempt to reach the service, opens fail at once for this long.
constexpr auto kRetryPause = std::chrono::seconds(5);
// An attempt still unanswered after this long is given up.
constexpr auto kAttemptLimit = std::chrono::seconds(30);

// Saved profiles that the system made for itself are not stored profiles of the user's.
constexpr guint32 kNotStoredFlags = NM_SETTINGS_CONNECTION_FLAG_VOLATILE |
                                    NM_SETTINGS_CONNECTION_FLAG_NM_GENERATED |
                                    NM_SETTINGS_CONNECTION_FLAG_EXTERNAL;

std::string BytesText(GBytes* bytes) {
    if (!bytes)
        return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", data ? size : 0);
}

// A bytes-to-bytes comparison without building a string: the scan runs every second.
bool SameSsid(GBytes* bytes, std::string_view ssid) {
    if (!bytes)
        return ssid.empty();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string_view(data ? data : "", data ? size : 0) == ssid;
}

bool IsSecured(NMAccessPoint* ap) {
    return (nm_access_point_get_flags(ap) & NM_802_11_AP_FLAGS_PRIVACY) != 0 ||
           nm_access_point_get_wpa_flags(ap) != NM_802_11_AP_SEC_NONE ||
           nm_access_point_get_rsn_flags(ap) != NM_802_11_AP_SEC_NONE;
}

// What the back end last found of the service; logged when it changes.
enum class ServiceState { Unknown, NoBus, Silent, Failed, NotRunning, Running };

class NmBackend final : public Backend {
public:
    explicit NmBackend(const NmOptions& options)
        : bound_(options.bound), clock_(options.clock ? *options.clock : RealClock()) {}
    ~NmBackend() override;

    std::unique_ptr<ClientHandle> open(std::uint32_t clientVersion, Status* status) override;

    Status interfaces(std::vector<InterfaceInfo>& out);
    Status networks(const std::string& interfaceId, std::vector<AvailableNetwork>& out);
    Status connect(const std::string& interfaceId, const ConnectionParams& params);
    Status disconnect(const std::string& interfaceId);

private:
    // Under mutex_ with a LoopScope, like everything below.
    bool ready(SteadyClock::time_point deadline);
    void startAttempt();
    void attemptFailed(ServiceState state, const std::string& why);
    void dropClient();
    void setState(ServiceState state, const std::string& detail = {});
    NMDeviceWifi* findDevice(const std::string& interfaceId) const;
    // Runs `work(device)` for the Wi-Fi device `interfaceId` under the lock and the context;
    // ServiceUnavailable or NotFound when there is no such device to work on.
    template <typename Work>
    Status onDevice(const std::string& interfaceId, Work work);
    Status list(NMDeviceWifi* device, std::vector<AvailableNetwork>& out);
    Status join(NMDeviceWifi* device, const ConnectionParams& params);
    Status leave(NMDeviceWifi* device);
    NMRemoteConnection* savedProfile(NMDevice* device, std::string_view ssid,
                                     std::string_view name) const;
    void gatherProfiles(NMDevice* device);
    void maybeRequestScan(NMDeviceWifi* device);
    Status finish(const std::shared_ptr<AsyncCall>& call, const char* what);

    const std::chrono::milliseconds bound_;
    Clock& clock_;

    std::mutex mutex_;
    NmLoop loop_;
    GDBusConnection* bus_ = nullptr;
    NMClient* client_ = nullptr;
    // The attempt to reach the service: connecting to the bus, then loading the client.
    std::shared_ptr<AsyncCall> connecting_;
    std::shared_ptr<AsyncCall> loading_;
    Clock::TimePoint attemptStarted_{};
    Clock::TimePoint retryAt_{};
    ServiceState state_ = ServiceState::Unknown;
    std::vector<std::pair<std::string, Clock::TimePoint>> scanRequested_;
    // Scratch lists, kept so a scan every second reuses their storage.
    std::vector<SeenAccessPoint> aps_;
    std::vector<SavedProfile> profiles_;
};

class NmHandle final : public ClientHandle {
public:
    NmHandle(NmBackend& backend, std::uint32_t version) : backend_(backend), version_(version) {}
    std::uint32_t negotiatedVersion() const override { return version_; }
    Status enumInterfaces(std::vector<InterfaceInfo>& out) override {
        return backend_.interfaces(out);
    }
    Status getAvailableNetworks(const std::string& interfaceId, std::uint32_t /*flags*/,
                                std::vector<AvailableNetwork>& out) override {
        // Hidden networks have no SSID in the air; saved profiles are listed whatever the flags.
        return backend_.networks(interfaceId, out);
    }
    Status connect(const std::string& interfaceId, const ConnectionParams& params) override {
        return backend_.connect(interfaceId, params);
    }
    Status disconnect(const std::string& interfaceId) override {
        return backend_.disconnect(interfaceId);
    }

private:
    NmBackend& backend_;
    std::uint32_t version_;
};

NmBackend::~NmBackend() {
    std::lock_guard lock(mutex_);
    LoopScope scope(loop_);
    // Cancelled calls still run their callbacks, and a client leaves sources behind until its
    // busy watcher goes; both need the context iterated before it is freed.
    std::vector<std::shared_ptr<AsyncCall>> pending;
    for (auto* call : {&connecting_, &loading_}) {
        if (*call) {
            (*call)->cancel();
            pending.push_back(std::move(*call));
        }
    }
    bool idle = client_ == nullptr;
    GObject* watcher = client_ ? nm_client_get_context_busy_watcher(client_) : nullptr;
    const GWeakNotify gone = [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; };
    if (watcher)
        g_object_weak_ref(watcher, gone, &idle);
    dropClient();
    const auto deadline = SteadyClock::now() + bound_;
    if (!loop_.runUntil(idle, deadline))
        g_object_weak_unref(watcher, gone, &idle);  // still alive, so still ours to unhook
    for (const auto& call : pending)
        call->wait(loop_, deadline);
}

std::unique_ptr<ClientHandle> NmBackend::open(std::uint32_t clientVersion, Status* status) {
    if (clientVersion != 1 && clientVersion != 2) {
        if (status)
            *status = Status::InvalidParameter;
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    LoopScope scope(loop_);
    const bool ok = ready(SteadyClock::now() + bound_);
    if (status)
        *status = ok ? Status::Ok : Status::ServiceUnavailable;
    if (!ok)
        return nullptr;
    return std::make_unique<NmHandle>(*this, clientVersion);
}

// True when the client is loaded and NetworkManager runs. The first call of an attempt waits for
// it up to `deadline`; later calls only look, so a silent service stalls the caller once.
bool NmBackend::ready(SteadyClock::time_point deadline) {
    loop_.dispatchPending();
    if (bus_ && g_dbus_connection_is_closed(bus_)) {
        dropClient();
        setState(ServiceState::NoBus, "the system bus closed the connection");
    }
    if (!client_) {
        if (!connecting_ && !loading_) {
            if (clock_.now() < retryAt_)
                return false;
            startAttempt();
        } else {
            deadline = SteadyClock::now();
        }
        if (connecting_) {
            if (!connecting_->wait(loop_, deadline))
                return false;
            GError* error = nullptr;
            bus_ = g_dbus_connection_new_for_address_finish(connecting_->result(), &error);
            connecting_.reset();
            if (!bus_) {
                attemptFailed(ServiceState::NoBus, error ? error->message : "no connection");
                g_clear_error(&error);
                return false;
            }
            // The connection is the back end's own: a bus that goes away must not end the
            // program, as it would for GLib's shared connection.
            g_dbus_connection_set_exit_on_close(bus_, FALSE);
            loading_ = AsyncCall::Start();
            g_async_initable_new_async(
                NM_TYPE_CLIENT, G_PRIORITY_DEFAULT, loading_->cancellable(), AsyncCall::OnReady,
                loading_->callbackData(), NM_CLIENT_DBUS_CONNECTION, bus_, NM_CLIENT_INSTANCE_FLAGS,
                static_cast<guint>(NM_CLIENT_INSTANCE_FLAGS_NO_AUTO_FETCH_PERMISSIONS), nullptr);
        }
        if (loading_) {
            if (!loading_->wait(loop_, deadline)) {
                if (clock_.now() - attemptStarted_ > kAttemptLimit) {
                    loading_->cancel();
                    loading_.reset();
                    attemptFailed(ServiceState::Silent, "");
                } else {
                    setState(ServiceState::Silent);
                }
                return false;
            }
            GError* error = nullptr;
            GObjectPtr<GObject> source(g_async_result_get_source_object(loading_->result()));
            GObject* client = g_async_initable_new_finish(G_ASYNC_INITABLE(source.get()),
                                                          loading_->result(), &error);
            loading_.reset();
            if (!client) {
                attemptFailed(ServiceState::Failed, error ? error->message : "no client");
                g_clear_error(&error);
                return false;
            }
            client_ = NM_CLIENT(client);
        }
    }
    if (!nm_client_get_nm_running(client_)) {
        setState(ServiceState::NotRunning);
        return false;
    }
    const char* version = nm_client_get_version(client_);
    setState(ServiceState::Running, version ? version : "");
    return true;
}

void NmBackend::startAttempt() {
    attemptStarted_ = clock_.now();
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) {
        attemptFailed(ServiceState::NoBus, error ? error->message : "no address");
        g_clear_error(&error);
        return;
    }
    connecting_ = AsyncCall::Start();
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, connecting_->cancellable(), AsyncCall::OnReady, connecting_->callbackData());
    g_free(address);
}

void NmBackend::attemptFailed(ServiceState state, const std::string& why) {
    dropClient();
    retryAt_ = clock_.now() + kRetryPause;
    setState(state, why);
}

void NmBackend::dropClient() {
    if (client_) {
        g_object_unref(client_);
        client_ = nullptr;
    }
    if (bus_) {
        g_dbus_connection_close(bus_, nullptr, nullptr, nullptr);
        g_object_unref(bus_);
        bus_ = nullptr;
    }
    scanRequested_.clear();
}

void NmBackend::setState(ServiceState state, const std::string& detail) {
    if (state == state_)
        return;
    state_ = state;
    switch (state) {
        case ServiceState::NoBus:
            DebugLog("wlan nm: no system bus (" + detail + "); no wireless service");
            break;
        case ServiceState::Silent:
            DebugLog("wlan nm: NetworkManager did not answer within " +
                     std::to_string(bound_.count()) + " ms; no wireless service");
            break;
        case ServiceState::Failed:
            DebugLog("wlan nm: NetworkManager could not be read (" + detail +
                     "); no wireless service");
            break;
        case ServiceState::NotRunning:
            DebugLog("wlan nm: NetworkManager is not running; no wireless service");
            break;
        case ServiceState::Running:
            DebugLog("wlan nm: NetworkManager " + detail + " answers");
            break;
        case ServiceState::Unknown:
            break;
    }
}

NMDeviceWifi* NmBackend::findDevice(const std::string& interfaceId) const {
    const GPtrArray* devices = nm_client_get_devices(client_);
    for (guint i = 0; devices && i < devices->len; ++i) {
        auto* device = NM_DEVICE(g_ptr_array_index(devices, i));
        if (NM_IS_DEVICE_WIFI(device) && nm_device_get_managed(device) &&
            interfaceId == (nm_device_get_iface(device) ? nm_device_get_iface(device) : "")) {
            return NM_DEVICE_WIFI(device);
        }
    }
    return nullptr;
}

// The Wi-Fi setting of `remote` when it is a stored profile that may run on `iface`; else null.
NMSettingWireless* StoredWifiSetting(NMRemoteConnection* remote, const char* iface) {
    if ((nm_remote_connection_get_flags(remote) & kNotStoredFlags) != 0)
        return nullptr;
    auto* connection = NM_CONNECTION(remote);
    NMSettingWireless* wireless = nm_connection_get_setting_wireless(connection);
    const char* boundTo = nm_connection_get_interface_name(connection);
    if (boundTo && iface && std::string_view(boundTo) != iface)
        return nullptr;
    return wireless;
}

// Calls `visit(remote, wireless)` for each stored profile that may run on `device`, until it
// returns true; that profile, or null.
template <typename Visit>
NMRemoteConnection* FindStoredProfile(NMClient* client, NMDevice* device, Visit visit) {
    const GPtrArray* connections = nm_client_get_connections(client);
    const char* iface = nm_device_get_iface(device);
    for (guint i = 0; connections && i < connections->len; ++i) {
        auto* remote = NM_REMOTE_CONNECTION(g_ptr_array_index(connections, i));
        if (NMSettingWireless* wireless = StoredWifiSetting(remote, iface)) {
            if (visit(remote, wireless))
                return remote;
        }
    }
    return nullptr;
}

const char* ProfileName(NMRemoteConnection* remote) {
    const char* id = nm_connection_get_id(NM_CONNECTION(remote));
    return id ? id : "";
}

// The first stored profile for `device` with that SSID (discovery) or that name (profile mode).
NMRemoteConnection* NmBackend::savedProfile(NMDevice* device, std::string_view ssid,
                                            std::string_view name) const {
    return FindStoredProfile(client_, device, [&](NMRemoteConnection* remote, auto* wireless) {
        return name.empty() ? SameSsid(nm_setting_wireless_get_ssid(wireless), ssid)
                            : name == ProfileName(remote);
    });
}

void NmBackend::gatherProfiles(NMDevice* device) {
    profiles_.clear();
    FindStoredProfile(client_, device, [&](NMRemoteConnection* remote, auto* wireless) {
        profiles_.push_back(
            {ProfileName(remote), BytesText(nm_setting_wireless_get_ssid(wireless))});
        return false;
    });
}

Status NmBackend::interfaces(std::vector<InterfaceInfo>& out) {
    out.clear();
    std::lock_guard lock(mutex_);
    LoopScope scope(loop_);
    if (!ready(SteadyClock::now()))
        return Status::ServiceUnavailable;
    const GPtrArray* devices = nm_client_get_devices(client_);
    for (guint i = 0; devices && i < devices->len; ++i) {
        auto* device = NM_DEVICE(g_ptr_array_index(devices, i));
        if (!NM_IS_DEVICE_WIFI(device) || !nm_device_get_managed(device))
            continue;
        const char* iface = nm_device_get_iface(device);
        if (!iface || !*iface)
            continue;
        InterfaceInfo& info = out.emplace_back();
        info.id = iface;
        const char* product = nm_device_get_product(device);
        const char* driver = nm_device_get_driver(device);
        info.description = product && *product ? product : driver ? driver : "";
        const char* mac = nm_device_wifi_get_permanent_hw_address(NM_DEVICE_WIFI(device));
        if (!mac || !*mac)
            mac = nm_device_get_hw_address(device);
        info.mac = mac ? mac : "";
    }
    return Status::Ok;
}

template <typename Work>
Status NmBackend::onDevice(const std::string& interfaceId, Work work) {
    std::lock_guard lock(mutex_);
    LoopScope scope(loop_);
    if (!ready(SteadyClock::now()))
        return Status::ServiceUnavailable;
    NMDeviceWifi* device = findDevice(interfaceId);
    return device ? work(device) : Status::NotFound;
}

Status NmBackend::networks(const std::string& interfaceId, std::vector<AvailableNetwork>& out) {
    const Status status =
        onDevice(interfaceId, [&](NMDeviceWifi* device) { return list(device, out); });
    if (status != Status::Ok)
        out.clear();
    return status;
}

Status NmBackend::list(NMDeviceWifi* device, std::vector<AvailableNetwork>& out) {
    const GPtrArray* aps = nm_device_wifi_get_access_points(device);
    const guint count = aps ? aps->len : 0;
    aps_.resize(count);
    for (guint i = 0; i < count; ++i) {
        auto* ap = NM_ACCESS_POINT(g_ptr_array_index(aps, i));
        SeenAccessPoint& seen = aps_[i];
        GBytes* ssid = nm_access_point_get_ssid(ap);
        gsize size = 0;
        const auto* data = ssid ? static_cast<const char*>(g_bytes_get_data(ssid, &size)) : "";
        seen.ssid.assign(data ? data : "", data ? size : 0);
        seen.strength = nm_access_point_get_strength(ap);
        seen.adhoc = nm_access_point_get_mode(ap) == NM_802_11_MODE_ADHOC;
    }
    std::string activeSsid;
    NMAccessPoint* active = nm_device_wifi_get_active_access_point(device);
    if (active)
        activeSsid = BytesText(nm_access_point_get_ssid(active));
    gatherProfiles(NM_DEVICE(device));
    BuildAvailableNetworks(aps_, profiles_, active ? &activeSsid : nullptr, out);
    maybeRequestScan(device);
    return Status::Ok;
}

// The client reads the cached list every second; NetworkManager scans by itself while the radio
// is idle, but not always while connected. A stale list gets one background request, at most
// one per kRescanAge whatever NetworkManager does with it.
void NmBackend::maybeRequestScan(NMDeviceWifi* device) {
    const gint64 lastScan = nm_device_wifi_get_last_scan(device);
    const gint64 ageMs = nm_utils_get_timestamp_msec() - lastScan;
    if (lastScan >= 0 && ageMs < std::chrono::milliseconds(kRescanAge).count())
        return;
    const std::string iface = nm_device_get_iface(NM_DEVICE(device));
    auto it = std::find_if(scanRequested_.begin(), scanRequested_.end(),
                           [&](const auto& entry) { return entry.first == iface; });
    const Clock::TimePoint now = clock_.now();
    if (it != scanRequested_.end()) {
        if (now - it->second < kRescanAge)
            return;
        it->second = now;
    } else {
        scanRequested_.emplace_back(iface, now);
    }
    nm_device_wifi_request_scan_async(
        device, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (!nm_device_wifi_request_scan_finish(NM_DEVICE_WIFI(source), result, &error)) {
                DebugLog(std::string("wlan nm: scan request refused (") +
                         (error ? error->message : "") + ")");
                g_clear_error(&error);
            }
        },
        nullptr);
}

// Waits for a request to be accepted; Failed on an error or when the bound passed.
Status NmBackend::finish(const std::shared_ptr<AsyncCall>& call, const char* what) {
    if (!call->wait(loop_, SteadyClock::now() + bound_)) {
        call->cancel();
        DebugLog(std::string("wlan nm: ") + what + ": no answer within " +
                 std::to_string(bound_.count()) + " ms");
        return Status::Failed;
    }
    return Status::Ok;
}

Status NmBackend::connect(const std::string& interfaceId, const ConnectionParams& params) {
    const bool discovery = params.mode == ConnectionMode::DiscoveryUnsecure ||
                           params.mode == ConnectionMode::DiscoverySecure;
    if (!discovery && params.mode != ConnectionMode::Profile)
        return Status::InvalidParameter;
    if (params.mode == ConnectionMode::Profile && params.profileName.empty())
        return Status::InvalidParameter;
    return onDevice(interfaceId, [&](NMDeviceWifi* device) { return join(device, params); });
}

Status NmBackend::join(NMDeviceWifi* device, const ConnectionParams& params) {
    const bool discovery = params.mode != ConnectionMode::Profile;
    const std::string_view ssid = params.ssid.view();

    // Discovery joins a network in the air: an access point of the SSID must be seen.
    NMAccessPoint* open = nullptr;
    bool seen = false;
    const GPtrArray* aps = nm_device_wifi_get_access_points(device);
    for (guint i = 0; discovery && aps && i < aps->len; ++i) {
        auto* ap = NM_ACCESS_POINT(g_ptr_array_index(aps, i));
        if (!SameSsid(nm_access_point_get_ssid(ap), ssid))
            continue;
        seen = true;
        if (!IsSecured(ap) &&
            (!open || nm_access_point_get_strength(ap) > nm_access_point_get_strength(open))) {
            open = ap;
        }
    }
    if (discovery && (!seen || ssid.empty()))
        return Status::NotFound;

    GError* error = nullptr;
    NMRemoteConnection* profile = discovery
                                      ? savedProfile(NM_DEVICE(device), ssid, {})
                                      : savedProfile(NM_DEVICE(device), {}, params.profileName);
    if (!discovery && !profile)
        return Status::NotFound;
    if (profile) {
        auto call = AsyncCall::Start();
        nm_client_activate_connection_async(client_, NM_CONNECTION(profile), NM_DEVICE(device),
                                            nullptr, call->cancellable(), AsyncCall::OnReady,
                                            call->callbackData());
        if (finish(call, "activating a saved profile") != Status::Ok)
            return Status::Failed;
        GObjectPtr<NMActiveConnection> active(
            nm_client_activate_connection_finish(client_, call->result(), &error));
        if (!active) {
            DebugLog(std::string("wlan nm: activating a saved profile failed (") +
                     (error ? error->message : "") + ")");
            g_clear_error(&error);
            return Status::Failed;
        }
        return Status::Ok;
    }
    if (!open) {
        // A secured network is never joined without its profile: there is no key to give.
        DebugLog("wlan nm: a secured network without a saved profile is not joined");
        return Status::NotFound;
    }

    // An open network without a profile: a volatile connection, which NetworkManager forgets
    // when it goes down, so nothing is left in the user's saved networks.
    GObjectPtr<NMConnection> partial(nm_simple_connection_new());
    auto* settings = NM_SETTING_CONNECTION(nm_setting_connection_new());
    gchar* uuid = nm_utils_uuid_generate();
    gchar* name = nm_utils_ssid_to_utf8(reinterpret_cast<const guint8*>(ssid.data()), ssid.size());
    g_object_set(settings, NM_SETTING_CONNECTION_ID, name, NM_SETTING_CONNECTION_UUID, uuid,
                 NM_SETTING_CONNECTION_TYPE, NM_SETTING_WIRELESS_SETTING_NAME,
                 NM_SETTING_CONNECTION_AUTOCONNECT, FALSE, nullptr);
    g_free(uuid);
    g_free(name);
    nm_connection_add_setting(partial.get(), NM_SETTING(settings));
    auto* wireless = NM_SETTING_WIRELESS(nm_setting_wireless_new());
    GBytes* ssidBytes = g_bytes_new(ssid.data(), ssid.size());
    const bool adhoc = nm_access_point_get_mode(open) == NM_802_11_MODE_ADHOC;
    g_object_set(wireless, NM_SETTING_WIRELESS_SSID, ssidBytes, NM_SETTING_WIRELESS_MODE,
                 adhoc ? NM_SETTING_WIRELESS_MODE_ADHOC : NM_SETTING_WIRELESS_MODE_INFRA, nullptr);
    g_bytes_unref(ssidBytes);
    nm_connection_add_setting(partial.get(), NM_SETTING(wireless));

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "persist", g_variant_new_string("volatile"));
    auto call = AsyncCall::Start();
    nm_client_add_and_activate_connection2(client_, partial.get(), NM_DEVICE(device),
                                           nm_object_get_path(NM_OBJECT(open)),
                                           g_variant_builder_end(&options), call->cancellable(),
                                           AsyncCall::OnReady, call->callbackData());
    if (finish(call, "joining an open network") != Status::Ok)
        return Status::Failed;
    GObjectPtr<NMActiveConnection> active(
        nm_client_add_and_activate_connection2_finish(client_, call->result(), nullptr, &error));
    if (!active) {
        DebugLog(std::string("wlan nm: joining an open network failed (") +
                 (error ? error->message : "") + ")");
        g_clear_error(&error);
        return Status::Failed;
    }
    return Status::Ok;
}

Status NmBackend::disconnect(const std::string& interfaceId) {
    return onDevice(interfaceId, [&](NMDeviceWifi* device) { return leave(device); });
}

Status NmBackend::leave(NMDeviceWifi* device) {
    auto call = AsyncCall::Start();
    nm_device_disconnect_async(NM_DEVICE(device), call->cancellable(), AsyncCall::OnReady,
                               call->callbackData());
    if (finish(call, "disconnecting") != Status::Ok)
        return Status::Failed;
    GError* error = nullptr;
    if (nm_device_disconnect_finish(NM_DEVICE(device), call->result(), &error))
        return Status::Ok;
    // Nothing to drop is what the caller wanted.
    const bool notActive = g_error_matches(error, NM_DEVICE_ERROR, NM_DEVICE_ERROR_NOT_ACTIVE);
    if (!notActive)
        DebugLog(std::string("wlan nm: disconnecting failed (") + error->message + ")");
    g_clear_error(&error);
    return notActive ? Status::Ok : Status::Failed;
}

}  // namespace

std::unique_ptr<Backend> CreateNmBackend(const NmOptions& options) {
    return std::make_unique<NmBackend>(options);
}

std::unique_ptr<Backend> CreateNmBackend() {
    return CreateNmBackend(NmOptions{});
}

}  // namespace tvl::platform::wlan
