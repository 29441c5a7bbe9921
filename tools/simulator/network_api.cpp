// Network host: the sync after log-in, the device status, starting and stopping network access
// through the gateway, and shared sub-accounts.
#include "tools/simulator/json_util.h"
#include "tools/simulator/messages.h"
#include "tools/simulator/service_api.h"

namespace tvl::sim {

namespace {

// Builds the link that Gateway::answer() takes apart again. The token is inserted as it is, so it
// must need no percent-encoding.
std::string GatewayUrl(const Topology& t, const char* path, const std::string& token) {
    return "http://" + t.gatewayAddress + ":" + std::to_string(t.gatewayPort) + path +
           "?token=" + token;
}

}  // namespace

ServiceAnswer ServiceApi::syncLogin(const Call& c) {
    // The client sends the log-in's sealed body once more; it must name the same account.
    if (c.body.fields.value("name") != c.caller.account->mobile) {
        return refuse(400, msg::kWrongSession);
    }
    Json::Value data(Json::objectValue);
    // The flag follows from the notice: an empty notice gives false, with "msg" still present but
    // empty.
    data["showmsg"] = !c.caller.account->loginNotice.empty();
    data["msg"] = c.caller.account->loginNotice;
    return ok(data);
}

ServiceAnswer ServiceApi::networkStatus(const Call& c) {
    Account& account = *c.caller.account;
    Json::Value data(Json::objectValue);
    data["maxdevicecount"] = account.maxDevices;
    Json::Value devices(Json::arrayValue);
    for (const auto& d : account.online) {
        Json::Value entry(Json::objectValue);
        entry["clientId"] = d.clientId;
        entry["method"] = d.method;
        devices.append(entry);
    }
    data["onlinedevices"] = devices;
    // Tells whether the calling device is on line. Other devices of the account appear in the list
    // above but do not make this 1.
    data["netstatus"] = world_.onlineDevice(account, c.caller.clientId) != nullptr ? 1 : 0;
    const auto message = account.offlineMessages.find(c.caller.clientId);
    // Reading the message does not remove it, so repeated polls get it again until startNetwork()
    // erases it.
    if (message != account.offlineMessages.end()) {
        data["offlinemsg"] = message->second;
    }
    return ok(data);
}

// Checks the request, makes room and hands out a link, but does not put the device on line. That
// happens when the client opens the link and Gateway::answer() takes the ticket.
ServiceAnswer ServiceApi::startNetwork(const Call& c) {
    if (c.caller.clientId.empty()) {
        return refuse(400, msg::kNoClientId);
    }
    const FormFields query = FormFields::Parse(c.request.query, true);
    const Topology& t = world_.topology;
    const std::string mac = query.value("mac");
    // These are the values Gateway::intercept() wrote into its Location; the client passes them
    // back here.
    if (query.value("gw_id") != t.gatewayId || query.value("gw_address") != t.gatewayAddress ||
        query.value("gw_port") != std::to_string(t.gatewayPort) || mac.empty()) {
        return refuse(400, msg::kGatewayParams);
    }
    Account& account = *c.caller.account;
    // A sub-account without a service of its own may use its main account's. This comes before any
    // device is taken off line, so a refusal here costs nobody the connection.
    if (world_.requirePackage && world_.currentService(account) == nullptr) {
        Account* main = world_.accountByUid(account.mainUid);
        if (main == nullptr || world_.currentService(*main) == nullptr) {
            return refuse(402, msg::kNoPackage);
        }
    }
    const std::string offClient = query.value("off_client");
    if (!offClient.empty()) {
        // Naming the calling device itself is accepted and has no effect; any other device named
        // must be on line.
        if (offClient != c.caller.clientId && world_.onlineDevice(account, offClient) == nullptr) {
            return refuse(404, msg::kKickTargetOffline);
        }
        if (offClient != c.caller.clientId) {
            world_.takeOffline(account, offClient, msg::kKicked);
        }
    }
    // A device already on line needs no new place, so nobody is removed for it. The test for at
    // least 1 matters too: with a limit of 0 the loop condition would hold even for an empty list,
    // and front() on that is undefined.
    if (world_.onlineDevice(account, c.caller.clientId) == nullptr && account.maxDevices >= 1) {
        // At the limit without a device named, the device on line longest makes room.
        while (static_cast<int>(account.online.size()) >= account.maxDevices) {
            // A copy, because the device it belongs to is about to be taken off the list. With a
            // limit of 2 and A and B on line, A goes, and then 1 >= 2 ends the loop with one place
            // free.
            const std::string oldest = account.online.front().clientId;
            world_.takeOffline(account, oldest, msg::kKicked);
        }
    }
    // Otherwise networkStatus() would go on reporting the reason for an earlier disconnection.
    account.offlineMessages.erase(c.caller.clientId);
    const GatewayTicket& ticket = world_.addTicket(false, account.uid, c.caller.clientId, mac);
    Json::Value data(Json::objectValue);
    data["url"] = GatewayUrl(t, "/auth", ticket.token);
    return ok(data);
}

// The device stays on line for now; the gateway takes it off when the client opens the link. The
// MAC for the ticket comes from the device's record, not from the request.
ServiceAnswer ServiceApi::stopNetwork(const Call& c) {
    Account& account = *c.caller.account;
    const Device* device = world_.onlineDevice(account, c.caller.clientId);
    if (device == nullptr) {
        return refuse(403, msg::kNotOnline);
    }
    const GatewayTicket& ticket =
        world_.addTicket(true, account.uid, c.caller.clientId, device->mac);
    Json::Value data(Json::objectValue);
    data["url"] = GatewayUrl(world_.topology, "/logout", ticket.token);
    return ok(data);
}

ServiceAnswer ServiceApi::shareInfo(const Call& c) {
    Account& account = *c.caller.account;
    const int type = world_.userPackageType(account);
    Json::Value data(Json::objectValue);
    data["userPackageType"] = type;
    // Counts the stored uids whatever the package type, while the list below is filled for type 1
    // alone and skips uids without an account. The two can therefore differ.
    data["shareCount"] = static_cast<int>(account.children.size());
    Json::Value list(Json::arrayValue);
    if (type == 1) {
        for (const int uid : account.children) {
            if (const Account* child = world_.accountByUid(uid)) {
                Json::Value entry(Json::objectValue);
                entry["childMobile"] = child->mobile;
                entry["childUid"] = child->uid;
                list.append(entry);
            }
        }
    }
    data["shareuserlist"] = list;
    // Type 2 gets its main account's number, or an empty text if that account cannot be found.
    if (type == 2) {
        const Account* main = world_.accountByUid(account.mainUid);
        data["main_info"] = main != nullptr ? main->mobile : std::string();
    }
    return ok(data);
}

// Returns nullopt when the binding may go ahead, and changes nothing itself. shareCode() and
// shareBind() both use it, so the same rules hold when the code is requested and when it is used.
// The first failed check decides the answer.
std::optional<ServiceAnswer> ServiceApi::shareRefusal(Account& main, const std::string& mobile) {
    if (world_.userPackageType(main) != 1) {
        return refuse(403, msg::kNoSharing);
    }
    if (!World::ValidMobile(mobile)) {
        return refuse(400, msg::kBadMobile);
    }
    const Account* child = world_.accountByMobile(mobile);
    if (child == nullptr) {
        return refuse(404, msg::kMobileUnknown);
    }
    // Compares addresses, which works because both point to accounts stored in the world.
    if (child == &main) {
        return refuse(400, msg::kShareSelf);
    }
    if (child->mainUid != 0) {
        return refuse(409, msg::kShareBound);
    }
    if (!child->children.empty()) {
        return refuse(409, msg::kShareIsMain);
    }
    // With a limit of 3 and three sub-accounts, 3 >= 3 refuses the fourth.
    if (static_cast<int>(main.children.size()) >= world_.shareLimit(main)) {
        return refuse(403, msg::kShareFull);
    }
    return std::nullopt;
}

ServiceAnswer ServiceApi::shareCode(const Call& c) {
    Account& main = *c.caller.account;
    const std::string mobile = FormFields::Parse(c.request.body, false).value("mobile");
    if (auto refusal = shareRefusal(main, mobile)) {
        return *refusal;
    }
    Json::Value data(Json::objectValue);
    // The record ties the code to the sharing purpose, the number and the main account, which
    // shareBind() checks again. The answer carries the record's id, not the code.
    data["id"] = world_.addVerification(CodePurpose::Share, mobile, main.uid).id;
    return ok(data);
}

ServiceAnswer ServiceApi::shareBind(const Call& c) {
    Account& main = *c.caller.account;
    const FormFields form = FormFields::Parse(c.request.body, false);
    const std::string mobile = form.value("mobile");
    Verification* v = world_.verification(form.value("validid"));
    // A code that belongs to another main account or another number is treated as if it did not
    // exist.
    if (v != nullptr && (v->ownerUid != main.uid || v->mobile != mobile)) {
        v = nullptr;
    }
    if (const auto problem = checkCode(v, CodePurpose::Share, form.value("validcode"))) {
        return refuse(400, *problem);
    }
    // Things may have changed since the code was sent.
    if (auto refusal = shareRefusal(main, mobile)) {
        // Returns before the code is marked as used, so this refusal does not spend it.
        return *refusal;
    }
    // The lookup cannot give null here, because shareRefusal() has just turned away unknown
    // numbers.
    Account& child = *world_.accountByMobile(mobile);
    v->used = true;
    // The link is stored on both sides, and the two must change together; shareUnbind() clears
    // both.
    child.mainUid = main.uid;
    main.children.push_back(child.uid);
    return ok();
}

ServiceAnswer ServiceApi::shareUnbind(const Call& c) {
    Account& account = *c.caller.account;
    const auto childUid = ParseInteger(FormFields::Parse(c.request.body, false).value("child_uid"));
    if (!childUid) {
        return refuse(404, msg::kChildUnknown);
    }
    Account* child = nullptr;
    Account* main = nullptr;
    // Either side may end the link. An account that names itself without having a main account
    // falls to the other branch, where its mainUid of 0 does not match, and it gets a 404.
    if (*childUid == account.uid && account.mainUid != 0) {
        // A sub-account leaves its main account.
        child = &account;
        main = world_.accountByUid(account.mainUid);
    } else {
        Account* candidate = world_.accountByUid(*childUid);
        // Limits a main account to its own sub-accounts.
        if (candidate != nullptr && candidate->mainUid == account.uid) {
            child = candidate;
            main = &account;
        }
    }
    if (child == nullptr) {
        return refuse(404, msg::kChildUnknown);
    }
    child->mainUid = 0;
    // If the main account cannot be found, the sub-account is still released.
    if (main != nullptr) {
        std::erase(main->children, child->uid);
    }
    return ok();
}

}  // namespace tvl::sim
