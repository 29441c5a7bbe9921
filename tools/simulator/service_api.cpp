/*
 * Answers the simulated service's HTTP requests with JSON, choosing the handler from a table by
 * host role, path and method. For a matching route, handle() first checks the token and then opens
 * the sealed body, as the route's flags ask, so handlers receive a Call that is already prepared.
 * Handlers work on the shared world_ and build their answers through a few small helpers. One
 * mutex is held for the whole request, which also protects role_, the member that tells those
 * helpers which host is answering.
 */
#include "tools/simulator/service_api.h"

#include "tools/simulator/json_util.h"
#include "tools/simulator/messages.h"

namespace tvl::sim {

// The lookup is exact, so names must be passed in lower case, as in "x-client-id". A missing
// header and an empty one both give an empty string.
std::string ServiceRequest::header(std::string_view lowerName) const {
    const auto it = headers.find(std::string(lowerName));
    return it == headers.end() ? std::string() : it->second;
}

void ServiceRequest::setTarget(std::string_view target) {
    // Splits at the first '?': "/report/appstart?isFirst=1" gives that path and the query
    // "isFirst=1". Without one, q is npos and the path takes the whole target. Nothing is decoded
    // here, so routes are compared with the path as sent.
    const std::size_t q = target.find('?');
    path = std::string(target.substr(0, q));
    query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
}

// clang-format off
const ServiceApi::Route ServiceApi::kRoutes[] = {
    {HostRole::Account, "POST", "/v2/api/user/valid", &ServiceApi::userValid, kPlain},
    {HostRole::Account, "POST", "/v2/api/user/mobile_signup", &ServiceApi::mobileSignup, kSealed},
    {HostRole::Account, "POST", "/v2/api/user/reset", &ServiceApi::resetPassword, kSealed},
    {HostRole::Account, "POST", "/v2/api/user/passwd", &ServiceApi::changePassword, kSigned | kSealed},
    {HostRole::Account, "POST", "/v2/api/user/login", &ServiceApi::login, kSealed},
    {HostRole::Account, "GET", "/v2/api/user/online", &ServiceApi::online, kSigned},
    {HostRole::Account, "GET", "/v2/api/payment/my", &ServiceApi::paymentMy, kSigned},
    {HostRole::Account, "POST", "/v2/api/payment/pay", &ServiceApi::paymentPay, kSigned | kSealed},
    {HostRole::Account, "POST", "/v2/api/payment/deposit", &ServiceApi::paymentDeposit, kSigned | kSealed},
    {HostRole::Network, "POST", "/api/client/synclogin", &ServiceApi::syncLogin, kSigned | kSealed},
    {HostRole::Network, "GET", "/api/client/networkstatus", &ServiceApi::networkStatus, kSigned},
    {HostRole::Network, "GET", "/api/client/startnetwork", &ServiceApi::startNetwork, kSigned},
    {HostRole::Network, "GET", "/api/client/stopnetwork", &ServiceApi::stopNetwork, kSigned},
    {HostRole::Network, "POST", "/api/client/mysharepackageInfo", &ServiceApi::shareInfo, kSigned},
    {HostRole::Network, "POST", "/api/client/validbindshareuser", &ServiceApi::shareCode, kSigned},
    {HostRole::Network, "POST", "/api/client/bindshareuser", &ServiceApi::shareBind, kSigned},
    {HostRole::Network, "POST", "/api/client/unbindshareuser", &ServiceApi::shareUnbind, kSigned},
    {HostRole::Billing, "GET", "/api2/user/credit", &ServiceApi::credit, kSigned},
    {HostRole::Billing, "GET", "/api2/product/user/all", &ServiceApi::userServices, kSigned},
    {HostRole::Billing, "GET", "/api2/product/upgrades", &ServiceApi::upgrades, kSigned},
    {HostRole::Billing, "POST", "/api2/product/user/service/change", &ServiceApi::serviceChange, kSigned},
    {HostRole::Billing, "POST", "/api2/product/order/service", &ServiceApi::orderService, kSigned},
    {HostRole::Billing, "POST", "/api2/order/complete/auto", &ServiceApi::orderComplete, kSigned},
    {HostRole::Billing, "POST", "/api2/user/credit/settle", &ServiceApi::creditSettle, kSigned},
    {HostRole::Analytics, "GET", "/report/user_login", &ServiceApi::reportUserLogin, kPlain},
    {HostRole::Analytics, "GET", "/report/appstart", &ServiceApi::reportAppStart, kPlain},
    {HostRole::Config, "GET", "/api/network/get_cfgserver", &ServiceApi::cfgServer, kPlain},
    {HostRole::Node1, "GET", "/api/network/get_node_cfg", &ServiceApi::nodeCfg1, kPlain},
    {HostRole::Node2, "GET", "/api/network/get_node_cfg", &ServiceApi::nodeCfg2, kPlain},
};
// clang-format on

ServiceAnswer ServiceApi::handle(HostRole role, const ServiceRequest& request) {
    std::lock_guard lock(mutex_);
    // Must be set before any answer is built, because reply() shapes the object by role.
    role_ = role;
    bool pathKnown = false;
    for (const Route& route : kRoutes) {
        // The role is part of the key: both node hosts serve the same path and differ only here.
        if (route.role != role || request.path != route.path) {
            continue;
        }
        pathKnown = true;
        // The search goes on, as a later row may hold the same path with another method. If none
        // does, the remembered path turns the answer into 405 instead of 404.
        if (request.method != route.method) {
            continue;
        }
        // Caller and body stay empty unless the route asks for them, so a handler may use them
        // only if its row has kSigned or kSealed.
        Call call{request, {}, {}};
        // Checked before the body is opened, so a request with both a bad token and an unreadable
        // body gets 401, not 400.
        if ((route.needs & kSigned) != 0) {
            auto caller = authenticate(request);
            if (!caller) {
                return notAccepted();
            }
            call.caller = std::move(*caller);
        }
        if ((route.needs & kSealed) != 0) {
            auto opened = OpenSealedBody(key_, request.body);
            if (!opened) {
                return refuse(400, msg::kCannotOpen);
            }
            call.body = std::move(*opened);
        }
        return (this->*route.handler)(call);
    }
    Json::Value body =
        reply(pathKnown ? 405 : 404, pathKnown ? msg::kMethodNotAllowed : msg::kNoSuchPath);
    ServiceAnswer answer = send(body);
    // Routing failures set the HTTP status as well as the one in the body. Answers from refuse()
    // carry their code only in the body and leave httpStatus at its default.
    answer.httpStatus = pathKnown ? 405 : 404;
    return answer;
}

Json::Value ServiceApi::reply(int status, const std::string& message) const {
    Json::Value v(Json::objectValue);
    v["status"] = status;
    v["message"] = message;
    // Only the account host's answers have this member; it is true for status 200 and false for
    // every other status.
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

// The token's session id finds the session, whose own uid, app and device must agree with the
// token and whose secret must confirm the signature. Every failure gives the same nullopt, so the
// answer does not tell which check failed.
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
    // Holds plain pointers into world_, meant for use within the current request. The client id is
    // copied from the header and plays no part in the checks above.
    Caller caller;
    caller.account = account;
    caller.session = session;
    caller.clientId = request.header("x-client-id");
    return caller;
}

// Returns the refusal message, so nullopt means the code is accepted. The record is only read:
// marking it used is left to the caller.
std::optional<std::string> ServiceApi::checkCode(Verification* v, CodePurpose purpose,
                                                 const std::string& code) {
    // These checks come before the comparison, so a correct but expired code is reported as
    // invalid, not wrong. An age exactly equal to the lifetime still passes.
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

ServiceAnswer ServiceApi::reportUserLogin(const Call& c) {
    // The token is checked here, not by the route: the report is recorded either way.
    const ServiceRequest& request = c.request;
    Report report;
    report.kind = "user_login";
    report.clientId = request.header("x-client-id");
    report.proxyNode = request.header("x-proxy-node");
    report.time = world_.now();
    const auto caller = authenticate(request);
    // A uid of 0 marks a report whose token was not accepted.
    report.uid = caller ? caller->account->uid : 0;
    world_.addReport(report);
    return caller ? ok() : notAccepted();
}

ServiceAnswer ServiceApi::reportAppStart(const Call& c) {
    const FormFields query = FormFields::Parse(c.request.query, true);
    const auto isFirst = ParseInteger(query.value("isFirst"));
    // Refused before anything is stored, so a start without an integer "isFirst" leaves no report.
    if (!isFirst) {
        return refuse(400, msg::kMissingField);
    }
    Report report;
    report.kind = "appstart";
    report.clientId = c.request.header("x-client-id");
    report.proxyNode = c.request.header("x-proxy-node");
    report.isFirst = static_cast<int>(*isFirst);
    report.time = world_.now();
    world_.addReport(report);
    return ok();
}

// Builds its object by hand instead of using reply(): success is status 0 here, not 200, and the
// list sits at the top level, not under "data". There is one entry per node port, in topology
// order.
ServiceAnswer ServiceApi::cfgServer(const Call&) {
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

// Route handlers take only a Call, so the node number is fixed by one small wrapper per host.
ServiceAnswer ServiceApi::nodeCfg1(const Call&) {
    return nodeCfg(0);
}
ServiceAnswer ServiceApi::nodeCfg2(const Call&) {
    return nodeCfg(1);
}

// An index without a configured name still answers status 0, with an empty "proxy_node": with one
// name set, index 1 gives "". The cast turns a negative index into a huge one, which the bound
// check also catches.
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
