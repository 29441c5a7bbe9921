// The client's wireless state, shared by start-up and the main window (UI thread only).
#pragma once

#include <vector>

#include "client/service/worker_env.h"
#include "platform/wlan/wlan.h"

namespace tvl::hotspot {

// One instance, owned by start-up and passed by pointer to the main window. The client handle
// and the interface list of the system live only inside each operation (ScanNetworks,
// ConnectNetwork, DisconnectNetwork), so nothing of the system is held between operations.
//
// Not thread safe: used on the UI thread only.
struct WlanContext {
    // `backend` is the system's wireless service; it must outlive the context.
    explicit WlanContext(platform::wlan::Backend& backend) : backend(&backend) {}
    // The back end of the workers' environment; when it names none, the process's (the one
    // named by the endpoints setting `wlanBackend`).
    explicit WlanContext(const service::WorkerEnv& env)
        : WlanContext(env.wlan != nullptr ? *env.wlan : platform::wlan::DefaultBackend()) {}

    // Forgets the networks and releases the list's storage (start-up and shutdown).
    void clear() {
        connectedNetwork = {};
        std::vector<platform::wlan::AvailableNetwork>().swap(listedNetworks);
    }

    platform::wlan::Backend* backend;
    // The service network found connected by the last scan that found one.
    platform::wlan::AvailableNetwork connectedNetwork;
    // The service networks offered by the last scan, in order; a row's id is its index here.
    std::vector<platform::wlan::AvailableNetwork> listedNetworks;
};

}  // namespace tvl::hotspot
