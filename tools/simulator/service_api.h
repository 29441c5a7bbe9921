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
    // One request as a handler sees it: the token already checked when the route is signed,
    // the body already opened when it is sealed (both refused before the handler otherwise).
    struct Call {
        const ServiceRequest& request;
        Caller caller;
        OpenedBody body;
    };
    using Handler = ServiceAnswer (ServiceApi::*)(const Call&);
    enum Needs { kPlain = 0, kSigned = 1, kSealed = 2 };
    struct Route {
        HostRole role;
        const char* method;
        const char* path;
        Handler handler;
        int needs;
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
    ServiceAnswer userValid(const Call& c);
    ServiceAnswer mobileSignup(const Call& c);
    ServiceAnswer resetPassword(const Call& c);
    ServiceAnswer changePassword(const Call& c);
    ServiceAnswer login(const Call& c);
    ServiceAnswer online(const Call& c);
    ServiceAnswer paymentMy(const Call& c);
    ServiceAnswer paymentPay(const Call& c);
    ServiceAnswer paymentDeposit(const Call& c);
    // Network host.
    ServiceAnswer syncLogin(const Call& c);
    ServiceAnswer networkStatus(const Call& c);
    ServiceAnswer startNetwork(const Call& c);
    ServiceAnswer stopNetwork(const Call& c);
    ServiceAnswer shareInfo(const Call& c);
    ServiceAnswer shareCode(const Call& c);
    ServiceAnswer shareBind(const Call& c);
    ServiceAnswer shareUnbind(const Call& c);
    // Billing host.
    ServiceAnswer credit(const Call& c);
    ServiceAnswer userServices(const Call& c);
    ServiceAnswer upgrades(const Call& c);
    ServiceAnswer serviceChange(const Call& c);
    ServiceAnswer orderService(const Call& c);
    ServiceAnswer orderComplete(const Call& c);
    ServiceAnswer creditSettle(const Call& c);
    // Analytics host and the configuration directory and node servers.
    ServiceAnswer reportUserLogin(const Call& c);
    ServiceAnswer reportAppStart(const Call& c);
    ServiceAnswer cfgServer(const Call& c);
    ServiceAnswer nodeCfg1(const Call& c);
    ServiceAnswer nodeCfg2(const Call& c);
    ServiceAnswer nodeCfg(int index);

    // Shared pieces.
    // The offers the account may buy now, each with its upgrade mark and price.
    struct Offer {
        const Product* product;
        bool upgrade;
        int upgradeServiceId;
        std::int64_t needPayCents;
    };
    std::vector<Offer> offersFor(Account& account);
    // Why `mobile` may not become a sub-account of `main` now; nullopt when it may.
    std::optional<ServiceAnswer> shareRefusal(Account& main, const std::string& mobile);
    // Checks an SMS verification: its id, purpose, mobile (when given), code and age.
    std::optional<std::string> checkCode(Verification* v, CodePurpose purpose,
                                         const std::string& code);

    World& world_;
    std::mutex& mutex_;
    const ServiceKey& key_;
    HostRole role_ = HostRole::Account;  // the host of the request being handled
};

}  // namespace tvl::sim
