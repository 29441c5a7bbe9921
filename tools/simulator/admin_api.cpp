#include "tools/simulator/admin_api.h"

#include "tools/simulator/json_util.h"
#include "tools/simulator/simulator.h"
#include "tools/simulator/update_service.h"

namespace tvl::sim {

namespace {

// An empty result has two meanings: with problem untouched the member was absent, with problem set
// its value was bad. Callers must look at problem before they take an empty result as "leave
// unchanged". A good value does not clear problem, so several calls can share one string, and the
// last failure is the one reported. Both 0 and 1e9 are accepted.
std::optional<double> Money(const Json::Value& body, const char* name, std::string& problem) {
    if (!body.isMember(name)) {
        return std::nullopt;
    }
    const auto value = NumberMember(body, name);
    if (!value || *value < 0 || *value > 1.0e9) {
        problem = std::string("\"") + name + "\" must be a number from 0 to 1e9";
        return std::nullopt;
    }
    return value;
}

}  // namespace

// clang-format off
const AdminApi::Route AdminApi::kRoutes[] = {
    {"GET", "/admin/state", &AdminApi::state},
    {"GET", "/admin/endpoints", &AdminApi::endpoints},
    {"GET", "/admin/sms", &AdminApi::sms},
    {"POST", "/admin/accounts", &AdminApi::account},
    {"POST", "/admin/balance", &AdminApi::balance},
    {"POST", "/admin/cards", &AdminApi::cards},
    {"POST", "/admin/services", &AdminApi::services},
    {"POST", "/admin/devices", &AdminApi::devices},
    {"POST", "/admin/devices/remove", &AdminApi::removeDevice},
    {"POST", "/admin/signed-in-elsewhere", &AdminApi::signedInElsewhere},
    {"POST", "/admin/offline-message", &AdminApi::offlineMessage},
    {"POST", "/admin/login-notice", &AdminApi::loginNotice},
    {"POST", "/admin/settings", &AdminApi::settings},
    {"GET", "/admin/radio", &AdminApi::getRadio},
    {"POST", "/admin/radio", &AdminApi::setRadio},
    {"GET", "/admin/faults", &AdminApi::getFaults},
    {"POST", "/admin/faults", &AdminApi::setFault},
    {"POST", "/admin/faults/clear", &AdminApi::clearFaults},
    {"GET", "/admin/requests", &AdminApi::requests},
    {"POST", "/admin/requests/clear", &AdminApi::clearRequests},
    {"GET", "/admin/reports", &AdminApi::reports},
    {"POST", "/admin/reset", &AdminApi::reset},
};
// clang-format on

ServiceAnswer AdminApi::Ok(Json::Value extra) {
    // extra is a copy, so the caller's value stays as it was. It must be an object or null, which
    // JsonCpp turns into an object when a member is assigned; an "ok" member already there is
    // overwritten.
    extra["ok"] = true;
    ServiceAnswer answer;
    answer.body = WriteJson(extra);
    return answer;
}

ServiceAnswer AdminApi::Error(int httpStatus, const std::string& text) {
    Json::Value v(Json::objectValue);
    v["ok"] = false;
    v["error"] = text;
    ServiceAnswer answer;
    answer.httpStatus = httpStatus;
    answer.body = WriteJson(v);
    return answer;
}

// The mutex is held for the whole of change, so change must not lock it again, nor keep the
// account reference after it returns. Because change runs before this method returns, callers can
// capture their locals by reference.
ServiceAnswer AdminApi::WithAccount(const Json::Value& body,
                                    const std::function<ServiceAnswer(World&, Account&)>& change) {
    std::lock_guard lock(sim_.worldMutex());
    Account* a = sim_.world().accountByMobile(TextMember(body, "mobile"));
    if (a == nullptr) {
        return Error(404, "no such account");
    }
    return change(sim_.world(), *a);
}

ServiceAnswer AdminApi::handle(const ServiceRequest& request) {
    if (request.path == "/admin/update" || request.path.rfind("/admin/update/", 0) == 0) {
        return sim_.update().admin(request);
    }
    bool pathKnown = false;
    for (const Route& route : kRoutes) {
        if (request.path != route.path) {
            continue;
        }
        pathKnown = true;
        if (request.method != route.method) {
            continue;
        }
        Json::Value body(Json::objectValue);
        if (request.method == "POST" && !request.body.empty() &&
            (!ParseJson(request.body, body) || !body.isObject())) {
            return Error(400, "the body must be a JSON object");
        }
        return (this->*route.handler)(body, request);
    }
    return pathKnown ? Error(405, "method not allowed") : Error(404, "no such path");
}

ServiceAnswer AdminApi::state(const Json::Value&, const ServiceRequest&) {
    // Held during the whole dump, so the picture cannot mix values from before and after another
    // request's change.
    std::lock_guard lock(sim_.worldMutex());
    Json::Value v;
    v["state"] = sim_.world().dump();
    return Ok(v);
}

ServiceAnswer AdminApi::endpoints(const Json::Value&, const ServiceRequest&) {
    Json::Value v(Json::objectValue);
    Json::Value ports(Json::objectValue);
    // Turns the indexes 0 to kHostCount - 1 into host ids, so the HostId values must run from 0
    // without gaps.
    for (std::size_t i = 0; i < kHostCount; ++i) {
        const auto id = static_cast<HostId>(i);
        ports[HostName(id)] = sim_.port(id);
    }
    ports["admin"] = sim_.adminPort();
    v["ports"] = ports;
    v["probeUrl"] = sim_.probeUrl();
    v["radioFile"] = sim_.radioPath().string();
    v["servicePublicKey"] = sim_.key().publicKeyBase64();
    v["ini"] = sim_.endpointsIni();
    return Ok(v);
}

ServiceAnswer AdminApi::sms(const Json::Value&, const ServiceRequest& request) {
    const std::string mobile = FormFields::Parse(request.query, true).value("mobile");
    // v points into the world, so the lock has to last until its fields have been copied to the
    // answer.
    std::lock_guard lock(sim_.worldMutex());
    const Verification* v = sim_.world().lastVerificationFor(mobile);
    if (v == nullptr) {
        return Error(404, "no code was sent to " + mobile);
    }
    Json::Value out(Json::objectValue);
    out["mobile"] = v->mobile;
    out["code"] = v->code;
    out["id"] = v->id;
    out["purpose"] = v->purpose == CodePurpose::Signup  ? "signup"
                     : v->purpose == CodePurpose::Reset ? "reset"
                                                        : "share";
    out["used"] = v->used;
    return Ok(out);
}

// Creates the account or updates the one that has this number. All checks come before the lock and
// the first change, so a refused request leaves nothing half done. Members that are absent leave
// an existing account's values alone.
ServiceAnswer AdminApi::account(const Json::Value& body, const ServiceRequest&) {
    const std::string mobile = TextMember(body, "mobile");
    if (!World::ValidMobile(mobile)) {
        return Error(400, "\"mobile\" must be 11 digits");
    }
    std::string problem;
    const auto balance = Money(body, "balance", problem);
    const auto arrears = Money(body, "arrears", problem);
    const auto maxDevices = IntMember(body, "maxDevices");
    if (!problem.empty()) {
        return Error(400, problem);
    }
    // The range also makes the later cast to int lossless.
    if (maxDevices && (*maxDevices < 0 || *maxDevices > 100)) {
        return Error(400, "\"maxDevices\" must be from 0 to 100");
    }
    std::lock_guard lock(sim_.worldMutex());
    World& world = sim_.world();
    Account* a = world.accountByMobile(mobile);
    if (a == nullptr) {
        a = &world.addAccount(mobile, TextMember(body, "password"));
    } else if (body.isMember("password")) {
        a->password = TextMember(body, "password");
    }
    if (balance) {
        a->balanceCents = ToCents(*balance);
    }
    if (arrears) {
        a->arrearsCents = ToCents(*arrears);
    }
    if (maxDevices) {
        a->maxDevices = static_cast<int>(*maxDevices);
    }
    if (body.isMember("loginNotice")) {
        a->loginNotice = TextMember(body, "loginNotice");
    }
    Json::Value v(Json::objectValue);
    v["uid"] = a->uid;
    return Ok(v);
}

// Sums are checked before the account is looked up, so a bad sum for an unknown number gives 400,
// not 404. With neither sum in the body nothing changes and the answer reports the current values.
ServiceAnswer AdminApi::balance(const Json::Value& body, const ServiceRequest&) {
    std::string problem;
    const auto balance = Money(body, "balance", problem);
    const auto arrears = Money(body, "arrears", problem);
    if (!problem.empty()) {
        return Error(400, problem);
    }
    return WithAccount(body, [&](World&, Account& a) {
        if (balance) {
            a.balanceCents = ToCents(*balance);
        }
        if (arrears) {
            a.arrearsCents = ToCents(*arrears);
        }
        Json::Value v(Json::objectValue);
        v["balance"] = FromCents(a.balanceCents);
        v["arrears"] = FromCents(a.arrearsCents);
        return Ok(v);
    });
}

ServiceAnswer AdminApi::cards(const Json::Value& body, const ServiceRequest&) {
    const std::string code = TextMember(body, "code");
    std::string problem;
    const auto amount = Money(body, "amount", problem);
    if (!World::ValidCardCode(code)) {
        return Error(400, "\"code\" must be 14 or 20 digits");
    }
    // Money lets 0 through, but a card must be worth something. For 0 or a missing amount problem
    // is empty and the text here is used; for -5 the range message from Money is passed on.
    if (!amount || *amount <= 0) {
        return Error(400, problem.empty() ? "\"amount\" must be positive" : problem);
    }
    std::lock_guard lock(sim_.worldMutex());
    World& world = sim_.world();
    // Posting a known code reloads that card with the new amount and clears its user, so it can be
    // redeemed again. This also keeps a code from being listed twice.
    if (RechargeCard* existing = world.card(code)) {
        existing->amountCents = ToCents(*amount);
        existing->usedBy = 0;
    } else {
        world.cards.push_back({code, ToCents(*amount), 0});
    }
    return Ok();
}

ServiceAnswer AdminApi::services(const Json::Value& body, const ServiceRequest&) {
    const int productId = static_cast<int>(IntMember(body, "productId").value_or(0));
    const auto days = NumberMember(body, "days");
    // Negative values are allowed, so a service that has already ended can be set up: -1 puts its
    // end one day before now.
    if (days && (*days < -36500 || *days > 36500)) {
        return Error(400, "\"days\" is out of range");
    }
    return WithAccount(body, [&](World& world, Account& a) {
        if (world.product(productId) == nullptr) {
            return Error(400, "\"productId\" names no product");
        }
        // An explicit endTime wins over days, and without either the service runs for 30 days. The
        // cast comes after the multiplication, so part days count: 0.5 gives 43200 seconds.
        const std::int64_t end =
            IntMember(body, "endTime")
                .value_or(world.now() +
                          static_cast<std::int64_t>(days.value_or(30.0) * kSecondsPerDay));
        // s refers to the service inside the world and is read only while WithAccount still holds
        // the lock.
        const Service& s =
            world.addService(a, productId, end, BoolMember(body, "autoPay").value_or(false));
        Json::Value v(Json::objectValue);
        v["serviceId"] = s.serviceId;
        v["endTime"] = static_cast<Json::Int64>(s.endTime);
        return Ok(v);
    });
}

ServiceAnswer AdminApi::devices(const Json::Value& body, const ServiceRequest&) {
    Device device;
    device.clientId = TextMember(body, "clientId");
    device.method = TextMember(body, "method", "Android手机");
    // Checked before the account lookup, so a missing client id gives 400 even when the number is
    // unknown too.
    if (device.clientId.empty()) {
        return Error(400, "\"clientId\" is needed");
    }
    return WithAccount(body, [&](World& world, Account& a) {
        world.bringOnline(a, device);
        return Ok();
    });
}

ServiceAnswer AdminApi::removeDevice(const Json::Value& body, const ServiceRequest&) {
    return WithAccount(body, [&](World& world, Account& a) {
        // Uses the same call as offlineMessage, but with an empty text.
        world.takeOffline(a, TextMember(body, "clientId"), "");
        return Ok();
    });
}

ServiceAnswer AdminApi::signedInElsewhere(const Json::Value& body, const ServiceRequest&) {
    return WithAccount(body, [&](World& world, Account& a) {
        // A log-in from another PC: the client's session stops being accepted.
        world.openSession(a, "tavrinlink", 32, "elsewhere");
        return Ok();
    });
}

// A text takes the client offline and goes along with that call. An empty text only removes the
// message kept for the client and does not change whether it is online.
ServiceAnswer AdminApi::offlineMessage(const Json::Value& body, const ServiceRequest&) {
    const std::string clientId = TextMember(body, "clientId");
    const std::string message = TextMember(body, "message");
    if (clientId.empty()) {
        return Error(400, "\"clientId\" is needed");
    }
    return WithAccount(body, [&](World& world, Account& a) {
        if (message.empty()) {
            a.offlineMessages.erase(clientId);
        } else {
            world.takeOffline(a, clientId, message);
        }
        return Ok();
    });
}

// Sets the same field as "loginNotice" in the account handler, but never creates an account: an
// unknown number gives 404.
ServiceAnswer AdminApi::loginNotice(const Json::Value& body, const ServiceRequest&) {
    return WithAccount(body, [&](World&, Account& a) {
        a.loginNotice = TextMember(body, "message");
        return Ok();
    });
}

// The answer carries the value in force after the call, so a body without "requirePackage" is a
// way to read the setting.
ServiceAnswer AdminApi::settings(const Json::Value& body, const ServiceRequest&) {
    std::lock_guard lock(sim_.worldMutex());
    if (const auto require = BoolMember(body, "requirePackage")) {
        sim_.world().requirePackage = *require;
    }
    Json::Value v(Json::objectValue);
    v["requirePackage"] = sim_.world().requirePackage;
    return Ok(v);
}

ServiceAnswer AdminApi::getRadio(const Json::Value&, const ServiceRequest&) {
    Json::Value v(Json::objectValue);
    // Read from the file at each call, so changes written by another program, such as a connect
    // through the simulated back end, show up too.
    v["radio"] = RadioToJson(ReadRadioFile(sim_.radioPath()));
    return Ok(v);
}

ServiceAnswer AdminApi::setRadio(const Json::Value& body, const ServiceRequest&) {
    const auto radio = RadioFromJson(body);
    if (!radio) {
        return Error(400, "not a radio environment");
    }
    std::string error;
    // A body that does not describe a radio gives 400 above; a failure to apply a good one is the
    // simulator's own and gives 500.
    if (!sim_.setRadio(*radio, &error)) {
        return Error(500, error);
    }
    return Ok();
}

ServiceAnswer AdminApi::getFaults(const Json::Value&, const ServiceRequest&) {
    Json::Value v(Json::objectValue);
    v["faults"] = sim_.faults().toJson();
    return Ok(v);
}

// The host and the fault description are both checked before anything is applied. Mistakes in them
// give 400, and only a failure while applying the fault gives 500.
ServiceAnswer AdminApi::setFault(const Json::Value& body, const ServiceRequest&) {
    const auto host = HostByName(TextMember(body, "host"));
    if (!host) {
        return Error(400, "\"host\" must name a simulated host");
    }
    std::string error;
    const auto desc = FaultFromJson(body, &error);
    if (!desc) {
        return Error(400, error);
    }
    if (!sim_.setFault(*host, *desc, &error)) {
        return Error(500, error);
    }
    return Ok();
}

ServiceAnswer AdminApi::clearFaults(const Json::Value& body, const ServiceRequest&) {
    std::optional<HostId> host;
    if (body.isMember("host")) {
        host = HostByName(TextMember(body, "host"));
        // A misspelled host is refused here because it would otherwise leave host empty, and the
        // call would look like one that names no host.
        if (!host) {
            return Error(400, "\"host\" must name a simulated host");
        }
    }
    std::string error;
    if (!sim_.clearFaults(host, &error)) {
        return Error(500, error);
    }
    return Ok();
}

ServiceAnswer AdminApi::requests(const Json::Value&, const ServiceRequest& request) {
    const FormFields query = FormFields::Parse(request.query, true);
    std::optional<HostId> host;
    if (query.has("host")) {
        host = HostByName(query.value("host"));
        if (!host) {
            return Error(400, "\"host\" must name a simulated host");
        }
    }
    const auto since = ParseInteger(query.value("since"));
    Json::Value list(Json::arrayValue);
    // A missing, non-numeric or negative "since" becomes 0; the test for a value comes first, so
    // an empty result is never dereferenced.
    for (const auto& entry : sim_.requests().since(since && *since > 0 ? *since : 0, host)) {
        list.append(RequestLog::ToJson(entry));
    }
    Json::Value v(Json::objectValue);
    v["requests"] = list;
    return Ok(v);
}

ServiceAnswer AdminApi::clearRequests(const Json::Value&, const ServiceRequest&) {
    sim_.requests().clear();
    return Ok();
}

ServiceAnswer AdminApi::reports(const Json::Value&, const ServiceRequest&) {
    std::lock_guard lock(sim_.worldMutex());
    Json::Value list(Json::arrayValue);
    for (const auto& r : sim_.world().reports) {
        Json::Value v(Json::objectValue);
        v["kind"] = r.kind;
        // Converted because these texts come from clients and may hold bytes that are not UTF-8,
        // which JSON text requires.
        v["clientId"] = ValidUtf8(r.clientId);
        v["proxyNode"] = ValidUtf8(r.proxyNode);
        // A negative value marks a report without this flag, so the member is left out instead of
        // showing a false value.
        if (r.isFirst >= 0) {
            v["isFirst"] = r.isFirst;
        }
        v["uid"] = r.uid;
        v["time"] = static_cast<Json::Int64>(r.time);
        list.append(v);
    }
    Json::Value v(Json::objectValue);
    v["reports"] = list;
    return Ok(v);
}

// Takes nothing from the body, so an empty POST is enough.
ServiceAnswer AdminApi::reset(const Json::Value&, const ServiceRequest&) {
    std::string error;
    if (!sim_.reset(&error)) {
        return Error(500, error);
    }
    return Ok();
}

}  // namespace tvl::sim
