// The web pages the client's windows open, on a loopback port of their own: the portal page of
// the navigation tab, the video page, the speed test (it measures a download from this host),
// the help pages and the home page. Their addresses go into the endpoints file (portalUrl,
// videoHost, speedTestUrl, helpUrl, homeUrl), so demos and tests never leave loopback.
// start/stop from one controlling thread; the host serves on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/simulator/service_api.h"

namespace tvl::sim {

class HttpHost;

class WebHost {
public:
    static constexpr const char* kPortalPath = "/portal/index.html";
    static constexpr const char* kVideoPath = "/tavrin_pc_video/index.html";
    static constexpr const char* kSpeedTestPath = "/speedtest/index.html";
    static constexpr const char* kHelpPath = "/tavrinnet/pc/help/index.html";
    // The speed test's download: "?size=N" bytes (at most 8 MiB).
    static constexpr const char* kSpeedTestData = "/speedtest/data";

    WebHost();
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    bool start(std::string* error);
    void stop();
    std::uint16_t port() const;

    // The endpoints file's lines for the pages ("portalUrl=...\n" ...).
    std::string endpointsLines() const;

    // The answer to one request (no sockets: tests call it directly).
    static ServiceAnswer Serve(const ServiceRequest& request);

private:
    std::unique_ptr<HttpHost> host_;
};

}  // namespace tvl::sim
