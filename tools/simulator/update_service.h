// The simulated update service: the server-list host "update" (POST /getser) and the two update
// servers "upd1" and "upd2" (POST /getversion, GET /update/CHANNEL/FileList.ini, its
// signature and the listed files), each an HttpHost on its own loopback port with the faults of
// its name, over one catalog; a port that refuses connections for dead entries of the server
// list; and the admin calls under /admin/update. handle() and admin() are thread safe (one
// mutex over the catalog); start, stop, setDown and reset come from one controlling thread.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tools/simulator/faults.h"
#include "tools/simulator/request_log.h"
#include "tools/simulator/service_api.h"
#include "tools/simulator/update_catalog.h"
#include "tools/simulator/update_key.h"
#include "tools/simulator/world.h"

namespace tvl::sim {

class HttpHost;

class UpdateService {
public:
    // With a key every file list is signed.
    UpdateService(UnixClock clock, std::optional<UpdateKey> key);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // The seed's "update" member (null: the shipped channel only); kept for reset().
    bool loadSeed(const Json::Value& update, std::string* error);
    bool reset(std::string* error);

    bool start(FaultSet* faults, RequestLog* log, std::string* error);
    void stop();
    // True for the hosts this service runs.
    static bool Serves(HostId host);
    std::uint16_t port(HostId host) const;
    // A loopback port bound without listening: connections to it are refused.
    std::uint16_t deadPort() const { return deadPort_; }
    bool setDown(HostId host, bool down, std::string* error);
    // "http://127.0.0.1:PORT" of the server-list host, the updater's "updateServiceUrl".
    std::string serviceUrl() const;
    const std::optional<UpdateKey>& key() const { return key_; }

    // One request to `host` ("update", "upd1" or "upd2").
    ServiceAnswer handle(HostId host, const ServiceRequest& request);
    // GET /admin/update and the POST calls below it.
    ServiceAnswer admin(const ServiceRequest& request);

private:
    ServiceAnswer serverList() const;
    ServiceAnswer versions(const ServiceRequest& request);
    ServiceAnswer download(std::size_t server, const ServiceRequest& request);
    ServiceAnswer state() const;
    ServiceAnswer publish(const Json::Value& body);
    ServiceAnswer setServers(const Json::Value& body);
    ServiceAnswer rawList(const Json::Value& body);
    ServiceAnswer wrongMd5(const Json::Value& body);
    // The address a symbolic server line stands for.
    std::string address(std::string_view name) const;
    // Signs what the channel serves now (no key: no signature).
    void sign(UpdateChannel& channel) const;

    std::optional<UpdateKey> key_;
    Json::Value seed_;
    mutable std::mutex mutex_;
    UpdateCatalog catalog_;
    std::array<std::unique_ptr<HttpHost>, 3> hosts_;  // update, upd1, upd2
    int deadSocket_ = -1;
    std::uint16_t deadPort_ = 0;
};

}  // namespace tvl::sim
