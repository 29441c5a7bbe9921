// The simulator's admin interface: JSON over HTTP on its own port, for tests and the demo.
// GET reads, POST changes; bodies and answers are JSON objects. A refused call answers HTTP
// 400 (bad input) or 404 (unknown account, path) with {"ok":false,"error":TEXT}; a successful
// one HTTP 200 with {"ok":true,...}. The paths are listed in docs/simulator.md.
#pragma once

#include <json/json.h>

#include <functional>
#include <string>

#include "tools/simulator/service_api.h"

namespace tvl::sim {

class Simulator;

class AdminApi {
public:
    explicit AdminApi(Simulator& simulator) : sim_(simulator) {}

    ServiceAnswer handle(const ServiceRequest& request);

    // The answer shapes of every admin call.
    static ServiceAnswer Ok(Json::Value extra = Json::Value(Json::objectValue));
    static ServiceAnswer Error(int httpStatus, const std::string& text);

private:
    using Handler = ServiceAnswer (AdminApi::*)(const Json::Value& body, const ServiceRequest&);
    struct Route {
        const char* method;
        const char* path;
        Handler handler;
    };
    static const Route kRoutes[];

    ServiceAnswer state(const Json::Value&, const ServiceRequest&);
    ServiceAnswer endpoints(const Json::Value&, const ServiceRequest&);
    ServiceAnswer sms(const Json::Value&, const ServiceRequest&);
    ServiceAnswer account(const Json::Value&, const ServiceRequest&);
    ServiceAnswer balance(const Json::Value&, const ServiceRequest&);
    ServiceAnswer cards(const Json::Value&, const ServiceRequest&);
    ServiceAnswer services(const Json::Value&, const ServiceRequest&);
    ServiceAnswer devices(const Json::Value&, const ServiceRequest&);
    ServiceAnswer removeDevice(const Json::Value&, const ServiceRequest&);
    ServiceAnswer signedInElsewhere(const Json::Value&, const ServiceRequest&);
    ServiceAnswer offlineMessage(const Json::Value&, const ServiceRequest&);
    ServiceAnswer loginNotice(const Json::Value&, const ServiceRequest&);
    ServiceAnswer settings(const Json::Value&, const ServiceRequest&);
    ServiceAnswer getRadio(const Json::Value&, const ServiceRequest&);
    ServiceAnswer setRadio(const Json::Value&, const ServiceRequest&);
    ServiceAnswer getFaults(const Json::Value&, const ServiceRequest&);
    ServiceAnswer setFault(const Json::Value&, const ServiceRequest&);
    ServiceAnswer clearFaults(const Json::Value&, const ServiceRequest&);
    ServiceAnswer requests(const Json::Value&, const ServiceRequest&);
    ServiceAnswer clearRequests(const Json::Value&, const ServiceRequest&);
    ServiceAnswer reports(const Json::Value&, const ServiceRequest&);
    ServiceAnswer reset(const Json::Value&, const ServiceRequest&);

    // Runs `change` on the account the body's "mobile" names, under the world's lock; 404 when
    // there is none.
    ServiceAnswer WithAccount(const Json::Value& body,
                              const std::function<ServiceAnswer(World&, Account&)>& change);

    Simulator& sim_;
};

}  // namespace tvl::sim
