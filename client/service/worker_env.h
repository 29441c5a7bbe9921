// The one environment every worker runs in: where the calls go (the five hosts and the
// captive-portal probe), the clock that dates them and times every pause and poll, how
// connections are opened, and the wireless back end. Start-up (or tavrinctl, or a test) builds
// it once and hands it down to the windows and commands, which pass it to every starter; a
// worker copies it when it starts. The clock, connector and back end it points at must outlive
// every worker that uses them.
#pragma once

#include <string>

#include "client/service/http/http_stream.h"
#include "platform/clock.h"

namespace tvl::platform::wlan {
class Backend;
}

namespace tvl::service {

// The five host settings. Each is a host name that may carry ":port"; a port written there wins
// over the request's default port (80, or 9527 for the configuration host).
struct ServiceHosts {
    std::string account;
    std::string network;
    std::string billing;
    std::string analytics;
    std::string config;
};

struct WorkerEnv {
    ServiceHosts hosts;
    std::string probeUrl;  // the captive-portal probe address
    // Dates each request's nonce and times the workers' pauses and the session monitor's polls.
    platform::Clock* clock = &platform::RealClock();
    // Opens the service calls' connections (TCP unless a test scripts them).
    HttpConnector* connector = &TcpConnector();
    // The system's wireless service, for scans and connects; null: the process's back end
    // (platform::wlan::DefaultBackend(), created at its first use, see hotspot::WlanContext).
    platform::wlan::Backend* wlan = nullptr;
};

// The endpoint settings (build values, overridden by the TAVRINNET_ENDPOINTS file), the real
// clock, TCP and the process's wireless back end. What start-up and tavrinctl build; a test builds
// its own (its simulator's hosts, a virtual clock, a scripted connector).
WorkerEnv DefaultWorkerEnv();

}  // namespace tvl::service
