// Where the hotspot workers send their requests and which clock they wait on: the service
// hosts, the probe address and the clock. The workers take the current environment when they
// start; tests install one that points at loopback peers and a virtual clock.
#pragma once

#include <optional>
#include <string>

#include "client/service/service_call.h"
#include "platform/clock.h"

namespace tvl::hotspot {

struct HotspotEnv {
    service::ServiceEnv service;  // hosts, and the clock that dates each request's nonce
    std::string probeUrl;         // the captive-portal probe address
    // What the session monitor waits on; it must outlive every monitor that uses it.
    platform::Clock* clock = &platform::RealClock();
};

// The endpoint settings (probe address included) and the real clock.
HotspotEnv DefaultHotspotEnv();

// What the workers use: DefaultHotspotEnv(), unless a test installed another environment.
HotspotEnv CurrentHotspotEnv();
// Test seam: workers started afterwards use `env` (nullopt restores the default). Any thread.
void SetWorkerHotspotEnv(std::optional<HotspotEnv> env);

}  // namespace tvl::hotspot
