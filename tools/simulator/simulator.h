// The whole simulated service on loopback: the account, network, billing and analytics hosts,
// the configuration directory (port 9527 when free), two node-configuration servers, the
// hotspot gateway, the update service (UpdateService) and the admin interface, each on its own
// port, sharing one world. start()
// binds everything, seeds the radio environment and writes the endpoints override file last,
// so a reader that sees the file can use every port in it. Many simulators may run side by
// side (in one process or many). start/stop and the admin operations come from one thread at a
// time; the admin operations may come from several threads at once; the hosts serve on their
// own threads.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/simulator/faults.h"
#include "tools/simulator/request_log.h"
#include "tools/simulator/service_api.h"
#include "tools/simulator/service_key.h"
#include "tools/simulator/update_key.h"
#include "tools/simulator/world.h"

namespace tvl::sim {

class AdminApi;
class Gateway;
class WebHost;
class HttpHost;
class UpdateService;

struct SimulatorOptions {
    std::filesystem::path endpointsOut;  // the override file to write; empty: none
    std::filesystem::path seedPath;      // a seed state file; empty: an empty world
    std::optional<Json::Value> seed;     // a seed document (wins over seedPath)
    std::filesystem::path keyPath;       // PEM private key: loaded, or generated and saved there
    std::optional<ServiceKey> key;       // a ready key (wins over keyPath)
    // The update service's Ed25519 signing key (PEM: loaded, or generated and saved there);
    // without either, file lists are not signed.
    std::filesystem::path updateKeyPath;
    std::optional<UpdateKey> updateKey;  // a ready key (wins over updateKeyPath)
    std::filesystem::path radioPath;     // empty: "radio.json" beside endpointsOut
    std::uint16_t configPort = 9527;     // tried first for the configuration directory; 0: any
    UnixClock clock;                     // empty: the real clock
};

class Simulator {
public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool start(std::string* error);
    void stop();

    std::uint16_t port(HostId host) const;
    std::uint16_t adminPort() const;
    std::uint16_t webPort() const;            // the portal, video, speed-test, help and home pages
    std::string hostPort(HostId host) const;  // "127.0.0.1:PORT"
    std::string probeUrl() const;
    const ServiceKey& key() const { return *key_; }
    const std::filesystem::path& radioPath() const { return radioPath_; }
    std::string passwordKeyText() const { return passwordKeyText_; }
    // The text of the endpoints override file.
    std::string endpointsIni() const;

    // Admin operations.
    bool reset(std::string* error);
    bool setFault(HostId host, const FaultSpec& desc, std::string* error);
    bool clearFaults(std::optional<HostId> host, std::string* error);
    bool setRadio(const RadioEnvironment& radio, std::string* error);
    World& world() { return world_; }
    std::mutex& worldMutex() { return worldMutex_; }
    FaultSet& faults() { return faults_; }
    RequestLog& requests() { return requests_; }
    ServiceApi& api() { return *api_; }
    AdminApi& admin() { return *admin_; }
    UpdateService& update() { return *update_; }

private:
    bool loadSeed(std::string* error);
    bool setFaultLocked(HostId host, const FaultSpec& desc, std::string* error);
    bool clearFaultsLocked(std::optional<HostId> host, std::string* error);
    bool seedRadio(bool overwrite, std::string* error);

    SimulatorOptions options_;
    Json::Value seed_;
    std::optional<ServiceKey> key_;
    std::filesystem::path radioPath_;
    std::string passwordKeyText_;
    std::mutex controlMutex_;  // serialises the admin operations that start and stop hosts
    std::mutex worldMutex_;
    World world_;
    FaultSet faults_;
    RequestLog requests_;
    std::unique_ptr<ServiceApi> api_;
    std::unique_ptr<AdminApi> admin_;
    // The service hosts, Account to Node2.
    std::array<std::unique_ptr<HttpHost>, static_cast<std::size_t>(HostId::Gateway)> hosts_;
    std::unique_ptr<Gateway> gateway_;
    std::unique_ptr<HttpHost> adminHost_;
    std::unique_ptr<UpdateService> update_;
    std::unique_ptr<WebHost> web_;
    bool started_ = false;
};

}  // namespace tvl::sim
