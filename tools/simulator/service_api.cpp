#include "tools/simulator/service_api.h"

#include "tools/simulator/json_util.h"
#include "tools/simulator/messages.h"

namespace tvl::sim {

std::string ServiceRequest::header(std::string_view lowerName) const {
    const auto it = headers.find(std::string(lowerName));
    return it == headers.end() ? std::string() : it->second;
}

void ServiceRequest::setTarget(std::string_view target) {
    const std::size_t q = target.find('?');
    path = std::string(target.substr(0, q));
    query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
}

// clang-format off
const ServiceApi::Route ServiceApi::kRoutes[] = {
    {HostRole::Account, "POST", "/v2/api/user/valid", &ServiceApi::userValid},
    {HostRole::Account, "POST", "/v2/api/user/mobile_signup", &ServiceApi::mobileSignup},
    {HostRole::Account, "POST", "/v2/api/user/reset", &ServiceApi::resetPassword},
    {HostRole::Account, "POST", "/v2/api/user/passwd", &ServiceApi::changePassword},
    {HostRole::Account, "POST", "/v2/api/user/login", &ServiceApi::login},
    {HostRole::Account, "GET", "/v2/api/user/online", &ServiceApi::online},
    {HostRole::Account, "GET", "/v2/api/payment/my", &ServiceApi::paymentMy},
    {HostRole::Account, "POST", "/v2/api/payment/pay", &ServiceApi::paymentPay},
    {HostRole::Account, "POST", "/v2/api/payment/deposit", &ServiceApi::paymentDeposit},
    {HostRole::Network, "POST", "/api/client/synclogin", &ServiceApi::syncLogin},
    {HostRole::Network, "GET", "/api/client/networkstatus", &ServiceApi::networkStatus},
    {HostRole::Network, "GET", "/api/client/startnetwork", &ServiceApi::startNetwork},
    {HostRole::Network, "GET", "/api/client/stopnetwork", &ServiceApi::stopNetwork},
    {HostRole::Network, "POST", "/api/client/mysharepackageInfo", &ServiceApi::shareInfo},
    {HostRole::Network, "POST", "/api/client/validbindshareuser", &ServiceApi::shareCode},
    {HostRole::Network, "POST", "/api/client/bindshareuser", &ServiceApi::shareBind},
    {HostRole::Network, "POST", "/api/client/unbindshareuser", &ServiceApi::shareUnbind},
    {HostRole::Billing, "GET", "/api2/user/credit", &ServiceApi::credit},
    {HostRole::Billing, "GET", "/api2/product/user/all", &ServiceApi::userServices},
    {HostRole::Billing, "GET", "/api2/product/upgrades", &ServiceApi::upgrades},
    {HostRole::Billing, "POST", "/api2/product/user/service/change", &ServiceApi::serviceChange},
    {HostRole::Billing, "POST", "/api2/product/order/service", &ServiceApi::orderService},
    {HostRole::Billing, "POST", "/api2/order/complete/auto", &ServiceApi::orderComplete},
    {HostRole::Billing, "POST", "/api2/user/credit/settle", &ServiceApi::creditSettle},
    {HostRole::Analytics, "GET", "/report/user_login", &ServiceApi::reportUserLogin},
    {HostRole::Analytics, "GET", "/report/appstart", &ServiceApi::reportAppStart},
    {HostRole::Config, "GET", "/api/network/get_cfgserver", &ServiceApi::cfgServer},
    {HostRole::Node1, "GET", "/api/network/get_node_cfg", &ServiceApi::nodeCfg1},
    {HostRole::Node2, "GET", "/api/network/get_node_cfg", &ServiceApi::nodeCfg2},
};
// clang-format on

ServiceAnswer ServiceApi::handle(HostRole role, const ServiceRequest& request) {
    std::lock_guard lock(mutex_);
    role_ = role;
    bool pathKnown = false;
    for (const Route& route : kRoutes) {
        if (route.role != role || request.path != route.path) {
            continue;
        }
        pathKnown = true;
        if (request.method == route.method) {
            return (this->*route.handler)(request);
        }
    }
    Json::Value body =
        reply(pathKnown ? 405 : 404, pathKnown ? msg::kMethodNotAllowed : msg::kNoSuchPath);
    ServiceAnswer answer = send(body);
    answer.httpStatus = pathKnown ? 405 : 404;
    return answer;
}

Json::Value ServiceApi::reply(int status, const std::string& message) const {
    Json::Value v(Json::objectValue);
    v["status"] = status;
    v["message"] = message;
    if (role_ == HostRole::Account) {
        v["success"] = status == 200;
    }
    return v;
}

ServiceAnswer ServiceApi::send(const Json::Value& object) const {
    ServiceAnswer answer;
    answer.body = WriteJson(object);
    return answer;
}

ServiceAnswer ServiceApi::refuse(int status, const std::string& message) const {
    return send(reply(status, message));
}

ServiceAnswer ServiceApi::ok(const Json::Value& data) const {
    Json::Value v = reply(200, "");
    v["data"] = data;
    return send(v);
}

ServiceAnswer ServiceApi::notAccepted() const {
    return refuse(401, msg::kNotAccepted);
}

std::optional<ServiceApi::Caller> ServiceApi::authenticate(const ServiceRequest& request) {
    const auto token = ParseApiToken(request.header("authorization"));
    if (!token) {
        return std::nullopt;
    }
    Session* session = world_.validSession(token->sid);
    if (session == nullptr || session->uid != token->uid || session->app != token->app ||
        session->device != token->device || !TokenSignatureMatches(*token, session->secret)) {
        return std::nullopt;
    }
    Account* account = world_.accountByUid(session->uid);
    if (account == nullptr) {
        return std::nullopt;
    }
    Caller caller;
    caller.account = account;
    caller.session = session;
    caller.clientId = request.header("x-client-id");
    return caller;
}

std::optional<OpenedBody> ServiceApi::open(const ServiceRequest& request) const {
    return OpenSealedBody(key_, request.body);
}

std::optional<std::string> ServiceApi::checkCode(Verification* v, CodePurpose purpose,
                                                 const std::string& code) {
    if (v == nullptr || v->purpose != purpose || v->used ||
        world_.now() - v->created > kCodeLifetimeSeconds) {
        return std::string(msg::kCodeInvalid);
    }
    if (code.empty() || code != v->code) {
        return std::string(msg::kCodeWrong);
    }
    return std::nullopt;
}

// ---- analytics, configuration directory, node servers ------------------------------------

ServiceAnswer ServiceApi::reportUserLogin(const ServiceRequest& request) {
    Report report;
    report.kind = "user_login";
    report.clientId = request.header("x-client-id");
    report.proxyNode = request.header("x-proxy-node");
    report.time = world_.now();
    const auto caller = authenticate(request);
    report.uid = caller ? caller->account->uid : 0;
    world_.addReport(report);
    return caller ? ok() : notAccepted();
}

ServiceAnswer ServiceApi::reportAppStart(const ServiceRequest& request) {
    const FormFields query = FormFields::Parse(request.query, true);
    const auto isFirst = ParseInteger(query.value("isFirst"));
    if (!isFirst) {
        return refuse(400, msg::kMissingField);
    }
    Report report;
    report.kind = "appstart";
    report.clientId = request.header("x-client-id");
    report.proxyNode = request.header("x-proxy-node");
    report.isFirst = static_cast<int>(*isFirst);
    report.time = world_.now();
    world_.addReport(report);
    return ok();
}

ServiceAnswer ServiceApi::cfgServer(const ServiceRequest&) {
    Json::Value v(Json::objectValue);
    v["status"] = 0;
    v["message"] = "";
    Json::Value list(Json::arrayValue);
    for (const auto port : world_.topology.nodePorts) {
        Json::Value server(Json::objectValue);
        server["server_ip"] = "127.0.0.1";
        server["server_port"] = port;
        list.append(server);
    }
    v["server_ips"] = list;
    return send(v);
}

ServiceAnswer ServiceApi::nodeCfg1(const ServiceRequest&) {
    return nodeCfg(0);
}
ServiceAnswer ServiceApi::nodeCfg2(const ServiceRequest&) {
    return nodeCfg(1);
}

ServiceAnswer ServiceApi::nodeCfg(int index) {
    Json::Value v(Json::objectValue);
    v["status"] = 0;
    v["message"] = "";
    v["proxy_node"] = static_cast<std::size_t>(index) < world_.nodeNames.size()
                          ? world_.nodeNames[static_cast<std::size_t>(index)]
                          : std::string();
    return send(v);
}

}  // namespace tvl::sim
