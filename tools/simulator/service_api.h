// The request handlers of the simulated service hosts. Each takes a parsed request and gives
// the answer bytes; no sockets here, so every path is testable directly. Answers follow the
// service's conventions: HTTP 200 with a JSON object carrying "status" (200 success on the
// account, network and billing hosts, 0 on the configuration hosts), "message" and "data";
// account-host answers also carry "success". Unknown paths get HTTP 404, a wrong method 405.
// Thread safe: every call locks the world's mutex for its whole run.
#pragma once

#include <json/json.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/simulator/envelope.h"
#include "tools/simulator/service_key.h"
#include "tools/simulator/world.h"

namespace tvl::sim {

enum class HostRole { Account, Network, Billing, Analytics, Config, Node1, Node2 };

struct ServiceRequest {
    std::string method;                          // "GET", "POST", ...
    std::string path;                            // without the query
    std::string query;                           // raw text after "?", still escaped
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string header(std::string_view lowerName) const;
    // Splits "path?query" of a request target.
    void setTarget(std::string_view target);
};

struct ServiceAnswer {
    int httpStatus = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
};

class ServiceApi {
public:
    ServiceApi(World& world, std::mutex& mutex, const ServiceKey& key)
        : world_(world), mutex_(mutex), key_(key) {}

    ServiceAnswer handle(HostRole role, const ServiceRequest& request);

private:
    // The logged-in caller of a signed request.
    struct Caller {
        Account* account = nullptr;
        Session* session = nullptr;
        std::string clientId;  // the "X-CLIENT-ID" line
    };
    using Handler = ServiceAnswer (ServiceApi::*)(const ServiceRequest&);
    struct Route {
        HostRole role;
        const char* method;
        const char* path;
        Handler handler;
    };
    static const Route kRoutes[];

    // The answer object; `success` is added on the account host.
    Json::Value reply(int status, const std::string& message) const;
    ServiceAnswer send(const Json::Value& object) const;
    ServiceAnswer refuse(int status, const std::string& message) const;
    ServiceAnswer ok(const Json::Value& data = Json::Value(Json::objectValue)) const;
    // Checks the APIV3 token; nullopt means "refuse with 401".
    std::optional<Caller> authenticate(const ServiceRequest& request);
    ServiceAnswer notAccepted() const;

    // Account host.
    ServiceAnswer userValid(const ServiceRequest& request);
    ServiceAnswer mobileSignup(const ServiceRequest& request);
    ServiceAnswer resetPassword(const ServiceRequest& request);
    ServiceAnswer changePassword(const ServiceRequest& request);
    ServiceAnswer login(const ServiceRequest& request);
    ServiceAnswer online(const ServiceRequest& request);
    ServiceAnswer paymentMy(const ServiceRequest& request);
    ServiceAnswer paymentPay(const ServiceRequest& request);
    ServiceAnswer paymentDeposit(const ServiceRequest& request);
    // Network host.
    ServiceAnswer syncLogin(const ServiceRequest& request);
    ServiceAnswer networkStatus(const ServiceRequest& request);
    ServiceAnswer startNetwork(const ServiceRequest& request);
    ServiceAnswer stopNetwork(const ServiceRequest& request);
    ServiceAnswer shareInfo(const ServiceRequest& request);
    ServiceAnswer shareCode(const ServiceRequest& request);
    ServiceAnswer shareBind(const ServiceRequest& request);
    ServiceAnswer shareUnbind(const ServiceRequest& request);
    // Billing host.
    ServiceAnswer credit(const ServiceRequest& request);
    ServiceAnswer userServices(const ServiceRequest& request);
    ServiceAnswer upgrades(const ServiceRequest& request);
    ServiceAnswer serviceChange(const ServiceRequest& request);
    ServiceAnswer orderService(const ServiceRequest& request);
    ServiceAnswer orderComplete(const ServiceRequest& request);
    ServiceAnswer creditSettle(const ServiceRequest& request);
    // Analytics host and the configuration directory and node servers.
    ServiceAnswer reportUserLogin(const ServiceRequest& request);
    ServiceAnswer reportAppStart(const ServiceRequest& request);
    ServiceAnswer cfgServer(const ServiceRequest& request);
    ServiceAnswer nodeCfg1(const ServiceRequest& request);
    ServiceAnswer nodeCfg2(const ServiceRequest& request);
    ServiceAnswer nodeCfg(int index);

    // Shared pieces.
    std::optional<OpenedBody> open(const ServiceRequest& request) const;
    // The offers the account may buy now, each with its upgrade mark and price.
    struct Offer {
        const Product* product;
        bool upgrade;
        int upgradeServiceId;
        std::int64_t needPayCents;
    };
    std::vector<Offer> offersFor(Account& account);
    // Checks an SMS verification: its id, purpose, mobile (when given), code and age.
    std::optional<std::string> checkCode(Verification* v, CodePurpose purpose,
                                         const std::string& code);

    World& world_;
    std::mutex& mutex_;
    const ServiceKey& key_;
    HostRole role_ = HostRole::Account;  // the host of the request being handled
};

}  // namespace tvl::sim
