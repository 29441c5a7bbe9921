#include "tools/simulator/world.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "tools/simulator/json_util.h"

namespace tvl::sim {

namespace {

constexpr std::size_t kMaxReports = 500;

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        // The random source failing is not a reason to stop a test service: fall back to a
        // weak but unique-enough source.
        static unsigned long long counter = 0;
        for (auto& b : bytes) {
            b = static_cast<char>((std::time(nullptr) + ++counter * 2654435761ULL) >> 3);
        }
    }
    return bytes;
}

// Rounds to the nearest second, so fractions work: 0.5 days gives half of kSecondsPerDay.
std::int64_t SecondsFromDays(double days) {
    return static_cast<std::int64_t>(std::llround(days * static_cast<double>(kSecondsPerDay)));
}

}  // namespace

UnixClock RealUnixClock() {
    return [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}

World::World(UnixClock clock) : clock_(std::move(clock)) {}

// Leaves topology alone, because the bound ports must outlive a reset. The counters go back to
// their first values, so loading the same seed again gives the same ids.
void World::clear() {
    passwordKeyText.clear();
    requirePackage = false;
    nodeNames = {"node-1", "node-2"};
    seedRadio.reset();
    products.clear();
    accounts.clear();
    sessions.clear();
    verifications.clear();
    orders.clear();
    cards.clear();
    tickets.clear();
    authorisedMacs.clear();
    reports.clear();
    nextUid_ = 10001;
    nextServiceId_ = 5001;
    nextOrderId_ = 900001;
}

std::string World::randomHex(std::size_t bytes) const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char b : RandomBytes(bytes)) {
        // Without the cast a byte of 0x80 or more could be a negative char and index outside kHex.
        // Each byte gives two digits: 0xA7 becomes "a7", and 12 bytes make 24 characters.
        const auto c = static_cast<unsigned char>(b);
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
    return out;
}

std::string World::randomDigits(std::size_t count) const {
    std::string out;
    for (const char b : RandomBytes(count)) {
        // One random byte per digit: 137 gives '7'. The result is text, so a code may start with
        // zeros and must not be handled as a number.
        out.push_back(static_cast<char>('0' + static_cast<unsigned char>(b) % 10));
    }
    return out;
}

// Exactly 11 ASCII digits; a country prefix with "+", a space or a dash makes it invalid.
bool World::ValidMobile(std::string_view mobile) {
    return mobile.size() == 11 &&
           std::all_of(mobile.begin(), mobile.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool World::ValidCardCode(std::string_view code) {
    return (code.size() == 14 || code.size() == 20) &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Scans the accounts, which are keyed by uid. It expects a mobile to occur once; loadSeed refuses
// duplicates, but addAccount does not check.
Account* World::accountByMobile(std::string_view mobile) {
    for (auto& [uid, account] : accounts) {
        if (account.mobile == mobile) {
            return &account;
        }
    }
    return nullptr;
}

Account* World::accountByUid(long long uid) {
    const auto it = accounts.find(static_cast<int>(uid));
    // The cast to int can drop high bits: 4294977297 becomes 10001. Comparing the found key with
    // the full uid stops such a number from matching account 10001.
    return it == accounts.end() || it->first != uid ? nullptr : &it->second;
}

// Skips uids already taken, which happens when the seed names some itself. The caller must have
// checked that the mobile is valid and new.
Account& World::addAccount(const std::string& mobile, const std::string& password) {
    while (accounts.count(nextUid_) != 0) {
        ++nextUid_;
    }
    Account& account = accounts[nextUid_];
    account.uid = nextUid_++;
    account.mobile = mobile;
    account.password = password;
    return account;
}

// The session gets a random id of 24 hex characters and a secret of 32. Ending the old sessions
// first matters: run afterwards, endSessions would end the new one too, as it goes by uid.
Session& World::openSession(Account& account, const std::string& app, long long device,
                            const std::string& clientId) {
    // One sign-in per account: a new log-in ends the sessions before it.
    endSessions(account.uid);
    Session session;
    session.sid = randomHex(12);
    session.secret = randomHex(16);
    session.uid = account.uid;
    session.app = app;
    session.device = device;
    session.clientId = clientId;
    auto [it, inserted] = sessions.emplace(session.sid, session);
    return it->second;
}

// An unknown id and an ended session look the same to the caller: nullptr.
Session* World::validSession(std::string_view sid) {
    const auto it = sessions.find(sid);
    return it == sessions.end() || !it->second.valid ? nullptr : &it->second;
}

// Marks the account's sessions as ended, and on the same pass drops ended ones of any account
// while more than 1000 are stored. The size is tested anew at each step, so with 1003 stored and
// enough ended ones, three go. Valid sessions are never dropped.
void World::endSessions(int uid) {
    for (auto it = sessions.begin(); it != sessions.end();) {
        if (it->second.uid == uid) {
            it->second.valid = false;
        }
        // Ended sessions are kept only so long as they are few; a long demo must not grow.
        if (!it->second.valid && sessions.size() > 1000) {
            it = sessions.erase(it);
        } else {
            ++it;
        }
    }
}

Verification& World::addVerification(CodePurpose purpose, const std::string& mobile, int ownerUid) {
    const std::int64_t t = now();
    // Used and outdated codes are cleared out on each addition, so a Verification pointer obtained
    // earlier must not be used after this call. A code aged exactly kCodeLifetimeSeconds still
    // stays.
    std::erase_if(verifications, [t](const Verification& v) {
        return v.used || t - v.created > kCodeLifetimeSeconds;
    });
    Verification v;
    v.id = randomHex(8);
    v.mobile = mobile;
    v.code = randomDigits(6);
    v.purpose = purpose;
    v.ownerUid = ownerUid;
    v.created = t;
    verifications.push_back(v);
    return verifications.back();
}

// Also returns entries that are used or too old, since they are removed only by the next
// addVerification; the caller has to check them.
Verification* World::verification(std::string_view id) {
    for (auto& v : verifications) {
        if (v.id == id) {
            return &v;
        }
    }
    return nullptr;
}

// New entries are added at the end, so searching backwards finds the latest code sent to the
// mobile.
const Verification* World::lastVerificationFor(std::string_view mobile) const {
    for (auto it = verifications.rbegin(); it != verifications.rend(); ++it) {
        if (it->mobile == mobile) {
            return &*it;
        }
    }
    return nullptr;
}

const Product* World::product(int id) const {
    for (const auto& p : products) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// The running network package that ends last, or nullptr. With now at 1000 and packages ending at
// 900, 1500 and 2000, it is the one ending at 2000. One ending exactly now counts as over, and on
// a tie the earlier entry wins.
Service* World::currentService(Account& account) {
    Service* best = nullptr;
    const std::int64_t t = now();
    for (auto& s : account.services) {
        const Product* p = product(s.productId);
        if (p == nullptr || p->appProductType != kNetworkProductType || s.endTime <= t) {
            continue;
        }
        if (best == nullptr || s.endTime > best->endTime) {
            best = &s;
        }
    }
    return best;
}

// Unlike currentService, this accepts a shareable product of any type, as long as it has not
// ended.
bool World::holdsSharingPackage(Account& account) {
    const std::int64_t t = now();
    for (const auto& s : account.services) {
        const Product* p = product(s.productId);
        if (p != nullptr && p->shareable && s.endTime > t) {
            return true;
        }
    }
    return false;
}

// Takes the largest limit among the running shareable packages, not their sum: limits of 2 and 5
// give 5. Without such a package it is 0.
int World::shareLimit(Account& account) {
    int limit = 0;
    const std::int64_t t = now();
    for (const auto& s : account.services) {
        const Product* p = product(s.productId);
        if (p != nullptr && p->shareable && s.endTime > t) {
            limit = std::max(limit, p->shareLimit);
        }
    }
    return limit;
}

// 2 is an account bound to a main one, 1 a holder of a sharing package, 0 neither. The binding is
// tested first, so a bound account gives 2 even if it holds a sharing package itself.
int World::userPackageType(Account& account) {
    if (account.mainUid != 0) {
        return 2;
    }
    return holdsSharingPackage(account) ? 1 : 0;
}

// Always appends, even when the account already has the product; fulfil() is what extends an
// existing service. Service ids come from one counter for the whole world, so they are unique
// across accounts.
Service& World::addService(Account& account, int productId, std::int64_t endTime, bool autoPay) {
    Service s;
    s.serviceId = nextServiceId_++;
    s.productId = productId;
    s.endTime = endTime;
    s.autoPay = autoPay;
    account.services.push_back(s);
    return account.services.back();
}

// Turns an order into service time; no balance is touched here. Call it once per order: done is
// set but not tested, so a second call for a plain purchase would add the time again. The order
// counts as done even when its account or product no longer exists.
void World::fulfil(Order& order) {
    order.done = true;
    Account* account = accountByUid(order.uid);
    const Product* p = product(order.productId);
    if (account == nullptr || p == nullptr) {
        return;
    }
    const std::int64_t t = now();
    // An amount below 1 counts as 1. Three units of a 30-day product add 90 days.
    const std::int64_t added = SecondsFromDays(p->days) * std::max(order.amount, 1);
    if (order.upgrade) {
        // An upgrade turns the current package into the new one for the rest of its term.
        for (auto& s : account->services) {
            // Only the product and the autoPay mark change; endTime stays, so added is not used.
            // If the service to upgrade is not found, the order goes on below as a plain purchase.
            if (s.serviceId == order.upgradeServiceId) {
                s.productId = p->id;
                s.autoPay = order.autoPay;
                return;
            }
        }
    }
    for (auto& s : account->services) {
        if (s.productId == p->id) {
            // time_add_type 2 starts the term afresh; otherwise time is added to what is left.
            const bool restart = order.timeAddType == 2 || s.endTime <= t;
            // With 10 days left and 30 bought, time_add_type 2 gives 30 days from now and other
            // values give 40. A service that has ended starts from now, so the gap since its end
            // is not charged against the new time.
            s.endTime = (restart ? t : s.endTime) + added;
            s.autoPay = order.autoPay;
            return;
        }
    }
    addService(*account, p->id, t + added, order.autoPay);
}

// Only the id is set; the caller fills in the rest through the reference. Ids start at 900001
// after a clear.
Order& World::addOrder() {
    Order& o = orders[nextOrderId_];
    o.id = nextOrderId_++;
    return o;
}

Order* World::order(long long id) {
    const auto it = orders.find(static_cast<int>(id));
    // The same guard as in accountByUid: an id too large for int must not match a stored order
    // after the cast.
    return it == orders.end() || it->first != id ? nullptr : &it->second;
}

// Finds cards that are already used as well; usedBy tells them apart.
RechargeCard* World::card(std::string_view code) {
    for (auto& c : cards) {
        if (c.code == code) {
            return &c;
        }
    }
    return nullptr;
}

Device* World::onlineDevice(Account& account, std::string_view clientId) {
    for (auto& d : account.online) {
        if (d.clientId == clientId) {
            return &d;
        }
    }
    return nullptr;
}

// Removes the device from the account's list and takes back its MACs at the gateway. It may be
// called for a device that is not on line: the MAC pass and the message still apply.
void World::takeOffline(Account& account, const std::string& clientId, const std::string& message) {
    for (auto it = account.online.begin(); it != account.online.end();) {
        if (it->clientId == clientId) {
            if (!it->mac.empty()) {
                authorisedMacs.erase(it->mac);
            }
            it = account.online.erase(it);
        } else {
            ++it;
        }
    }
    // The gateway may still let the device's MAC through from an earlier authorisation.
    for (auto it = authorisedMacs.begin(); it != authorisedMacs.end();) {
        // Both uid and client id must match, so the account's other devices keep their access.
        if (it->second.first == account.uid && it->second.second == clientId) {
            it = authorisedMacs.erase(it);
        } else {
            ++it;
        }
    }
    // One message is kept per client id, and a newer one replaces it. An empty message means a
    // silent removal and leaves an earlier message in place.
    if (!message.empty()) {
        account.offlineMessages[clientId] = message;
    }
}

// Lists a device as on line and, when its MAC is known, lets that MAC through the gateway.
// maxDevices is not checked here, so the caller has to enforce it.
void World::bringOnline(Account& account, Device device) {
    if (Device* existing = onlineDevice(account, device.clientId)) {
        // A device already on line is not added twice: only a new MAC is taken over, and its
        // method and start time stay. An empty MAC leaves the known one as it is.
        if (!device.mac.empty()) {
            existing->mac = device.mac;
            authorisedMacs[device.mac] = {account.uid, device.clientId};
        }
        return;
    }
    if (!device.mac.empty()) {
        // One MAC belongs to one device: whoever held it before is off line now.
        const auto it = authorisedMacs.find(device.mac);
        if (it != authorisedMacs.end()) {
            // This must copy the pair rather than refer to it: takeOffline erases the very map
            // entry that it points to.
            const auto [oldUid, oldClient] = it->second;
            if (Account* old = accountByUid(oldUid)) {
                takeOffline(*old, oldClient, "");
            }
        }
        // Set only after the old holder is off line, since takeOffline erases the entry for this
        // MAC.
        authorisedMacs[device.mac] = {account.uid, device.clientId};
    }
    // 0 stands for "not given", so a caller can pass its own start time.
    if (device.since == 0) {
        device.since = now();
    }
    account.online.push_back(std::move(device));
}

GatewayTicket& World::addTicket(bool logout, int uid, const std::string& clientId,
                                const std::string& mac) {
    const std::int64_t t = now();
    // Old tickets are cleared out on each addition, which keeps the list short. A ticket is still
    // good in the second named by expires, as in takeTicket.
    std::erase_if(tickets, [t](const GatewayTicket& k) { return k.expires < t; });
    GatewayTicket ticket;
    ticket.token = randomHex(16);
    ticket.logout = logout;
    ticket.uid = uid;
    ticket.clientId = clientId;
    ticket.mac = mac;
    ticket.expires = t + kTicketLifetimeSeconds;
    tickets.push_back(ticket);
    return tickets.back();
}

// Each ticket works once: it is removed as soon as it is found, even when it turns out to be too
// old. A token presented for the wrong kind, log-in or log-out, does not match and its ticket
// stays.
std::optional<GatewayTicket> World::takeTicket(std::string_view token, bool logout) {
    const std::int64_t t = now();
    for (auto it = tickets.begin(); it != tickets.end(); ++it) {
        if (it->token == token && it->logout == logout) {
            // Copied before the erase, which destroys the entry.
            GatewayTicket ticket = *it;
            tickets.erase(it);
            if (ticket.expires < t) {
                return std::nullopt;
            }
            return ticket;
        }
    }
    return std::nullopt;
}

void World::addReport(Report report) {
    // At the limit the oldest report makes room, so the list holds the latest kMaxReports.
    if (reports.size() >= kMaxReports) {
        reports.erase(reports.begin());
    }
    reports.push_back(std::move(report));
}

// ---- seed ------------------------------------------------------------------------------

namespace {

bool ReadProduct(const Json::Value& v, Product& p, std::string* error) {
    const auto id = IntMember(v, "id");
    // isObject() is tested before v["name"], because JsonCpp throws when a text, number or array
    // is indexed by name.
    if (!v.isObject() || !id || !v["name"].isString()) {
        return Fail(error, "each product needs a numeric \"id\" and a text \"name\"");
    }
    p.id = static_cast<int>(*id);
    p.name = v["name"].asString();
    // From here on a missing member takes a default: a 30-day network product at price 0 that is
    // on offer and not shareable.
    p.appProductType = static_cast<int>(IntMember(v, "type").value_or(kNetworkProductType));
    p.days = NumberMember(v, "days").value_or(30.0);
    p.priceCents = ToCents(NumberMember(v, "price").value_or(0.0));
    p.currency = TextMember(v, "currency", "元");
    p.promo = TextMember(v, "promo");
    p.defaultAutoPay = BoolMember(v, "defaultAutoPay").value_or(false);
    p.defaultTimeAdd = static_cast<int>(IntMember(v, "defaultTimeAdd").value_or(1));
    p.shareable = BoolMember(v, "shareable").value_or(false);
    p.shareLimit = static_cast<int>(IntMember(v, "shareLimit").value_or(2));
    p.offered = BoolMember(v, "offered").value_or(true);
    if (const auto up = NumberMember(v, "upgradePrice")) {
        p.upgradePriceCents = ToCents(*up);
    }
    // A missing "upgradeFrom" reads as a null value, which JsonCpp iterates as empty, so the list
    // is optional.
    for (const auto& from : v["upgradeFrom"]) {
        if (!from.isInt()) {
            return Fail(error, "\"upgradeFrom\" of product " + std::to_string(p.id) +
                                   " must list product ids");
        }
        p.upgradeFrom.push_back(from.asInt());
    }
    if (p.name.find('&') != std::string::npos || p.name.find('=') != std::string::npos) {
        // The name travels unescaped inside a sealed form text.
        return Fail(error, "product names must not contain '&' or '='");
    }
    return true;
}

}  // namespace

// Replaces the whole state. Products are read before accounts, because services are checked
// against them. The old state is gone even when the load fails, and what was read up to the error
// remains.
bool World::loadSeed(const Json::Value& seed, std::string* error) {
    clear();
    if (!seed.isObject()) {
        return Fail(error, "the seed must be a JSON object");
    }
    const Json::Value& gateway = seed["gateway"];
    if (gateway.isObject()) {
        // The current id is the default, so a seed without one keeps the id already set.
        topology.gatewayId = TextMember(gateway, "id", topology.gatewayId);
        if (topology.gatewayId.empty() ||
            topology.gatewayId.find_first_of("&= \t") != std::string::npos) {
            return Fail(error, "the gateway id must be a non-empty word");
        }
    }
    passwordKeyText = TextMember(seed, "passwordKeyText");
    requirePackage = BoolMember(seed, "requirePackage").value_or(false);
    if (seed.isMember("radio")) {
        seedRadio = RadioFromJson(seed["radio"]);
        if (!seedRadio) {
            return Fail(error, "\"radio\" is not a radio environment");
        }
    }
    if (seed["nodes"].isArray()) {
        nodeNames.clear();
        for (const auto& n : seed["nodes"]) {
            // An entry that is not text becomes an empty name instead of being skipped, so the
            // names after it keep their positions.
            nodeNames.push_back(n.isString() ? n.asString() : "");
        }
        // There are two node servers, so the list is made to fit: ["a"] becomes "a" and "", and a
        // third name is dropped.
        nodeNames.resize(2);
    }
    for (const auto& v : seed["products"]) {
        Product p;
        if (!ReadProduct(v, p, error)) {
            return false;
        }
        if (product(p.id) != nullptr) {
            return Fail(error, "product id " + std::to_string(p.id) + " appears twice");
        }
        products.push_back(p);
    }
    for (const auto& v : seed["cards"]) {
        RechargeCard card;
        card.code = TextMember(v, "code");
        card.amountCents = ToCents(NumberMember(v, "amount").value_or(0.0));
        // A missing amount reads as 0 and is refused here along with negative ones.
        if (!ValidCardCode(card.code) || card.amountCents <= 0) {
            return Fail(error,
                        "each card needs a 14- or 20-digit \"code\" and a positive \"amount\"");
        }
        cards.push_back(card);
    }
    // The clock is read once, so all seeded service terms given in days count from the same
    // moment.
    const std::int64_t t = now();
    // The bindings wait until all accounts are read, so a main account may name a sub-account that
    // comes later in the seed.
    std::vector<std::pair<int, std::vector<std::string>>> bindings;
    for (const auto& v : seed["accounts"]) {
        const std::string mobile = TextMember(v, "mobile");
        if (!ValidMobile(mobile) || accountByMobile(mobile) != nullptr) {
            return Fail(error,
                        "account mobile \"" + mobile + "\" is not 11 digits or appears twice");
        }
        if (const auto uid = IntMember(v, "uid")) {
            // The range is tested before the cast to int, and the upper limit leaves room for
            // nextUid_ to count on from there.
            if (*uid <= 0 || *uid > 2000000000 || accounts.count(static_cast<int>(*uid)) != 0) {
                return Fail(error, "account uid " + std::to_string(*uid) + " is invalid or taken");
            }
            // addAccount takes this uid, since it was just found free. Later accounts without a
            // uid continue from it: after 20000 comes 20001.
            nextUid_ = static_cast<int>(*uid);
        }
        Account& account = addAccount(mobile, TextMember(v, "password"));
        account.balanceCents = ToCents(NumberMember(v, "balance").value_or(0.0));
        account.arrearsCents = ToCents(NumberMember(v, "arrears").value_or(0.0));
        account.maxDevices = static_cast<int>(IntMember(v, "maxDevices").value_or(2));
        account.loginNotice = TextMember(v, "loginNotice");
        for (const auto& s : v["services"]) {
            const int productId = static_cast<int>(IntMember(s, "productId").value_or(0));
            if (product(productId) == nullptr) {
                return Fail(error, "service of " + mobile + " names an unknown product");
            }
            // An absolute "endTime" wins over "days", and with neither the service runs 30 days. A
            // negative "days" gives one that has already ended, which helps to test expiry.
            const std::int64_t end =
                IntMember(s, "endTime")
                    .value_or(t + SecondsFromDays(NumberMember(s, "days").value_or(30.0)));
            addService(account, productId, end, BoolMember(s, "autoPay").value_or(false));
        }
        for (const auto& d : v["devices"]) {
            Device device;
            device.clientId = TextMember(d, "clientId");
            device.method = TextMember(d, "method");
            if (device.clientId.empty()) {
                return Fail(error, "each device of " + mobile + " needs a \"clientId\"");
            }
            // Seeded devices carry no MAC, so nothing is authorised at the gateway. Repeating a
            // clientId within an account has no further effect.
            bringOnline(account, device);
        }
        std::vector<std::string> subs;
        for (const auto& m : v["subAccounts"]) {
            subs.push_back(m.isString() ? m.asString() : "");
        }
        if (!subs.empty()) {
            bindings.emplace_back(account.uid, subs);
        }
    }
    for (const auto& [mainUid, subs] : bindings) {
        Account* main = accountByUid(mainUid);
        for (const auto& mobile : subs) {
            Account* child = accountByMobile(mobile);
            // Refuses an unknown mobile, the main account itself, an account already bound and one
            // with sub-accounts of its own. A mobile listed twice fails the second time, because
            // mainUid is set by then.
            if (child == nullptr || child == main || child->mainUid != 0 ||
                !child->children.empty()) {
                return Fail(error, "sub-account \"" + mobile + "\" is unknown or already bound");
            }
            child->mainUid = main->uid;
            main->children.push_back(child->uid);
        }
    }
    return true;
}

// A snapshot for inspection, with amounts converted from cents. Passwords, session secrets and SMS
// codes are left out; keep that in mind when adding members.
Json::Value World::dump() const {
    Json::Value out(Json::objectValue);
    out["now"] = static_cast<Json::Int64>(now());
    out["requirePackage"] = requirePackage;
    Json::Value accountList(Json::arrayValue);
    for (const auto& [uid, a] : accounts) {
        Json::Value v(Json::objectValue);
        v["uid"] = a.uid;
        v["mobile"] = a.mobile;
        v["balance"] = FromCents(a.balanceCents);
        v["arrears"] = FromCents(a.arrearsCents);
        v["maxDevices"] = a.maxDevices;
        v["loginNotice"] = a.loginNotice;
        v["mainUid"] = a.mainUid;
        Json::Value children(Json::arrayValue);
        for (const int c : a.children) {
            children.append(c);
        }
        v["children"] = children;
        Json::Value services(Json::arrayValue);
        for (const auto& s : a.services) {
            Json::Value sv(Json::objectValue);
            sv["serviceId"] = s.serviceId;
            sv["productId"] = s.productId;
            // Written as a 64-bit number, since an end time after January 2038 does not fit in 32
            // bits.
            sv["endTime"] = static_cast<Json::Int64>(s.endTime);
            sv["autoPay"] = s.autoPay;
            services.append(sv);
        }
        v["services"] = services;
        Json::Value online(Json::arrayValue);
        for (const auto& d : a.online) {
            Json::Value dv(Json::objectValue);
            dv["clientId"] = d.clientId;
            dv["method"] = d.method;
            dv["mac"] = d.mac;
            dv["since"] = static_cast<Json::Int64>(d.since);
            online.append(dv);
        }
        v["online"] = online;
        Json::Value messages(Json::objectValue);
        for (const auto& [client, text] : a.offlineMessages) {
            messages[client] = text;
        }
        v["offlineMessages"] = messages;
        Json::Value sessionList(Json::arrayValue);
        for (const auto& [sid, s] : sessions) {
            // Sessions are stored for the whole world, so they are filtered by account here; ended
            // ones that are still kept do not show.
            if (s.uid == a.uid && s.valid) {
                sessionList.append(sid);
            }
        }
        v["sessions"] = sessionList;
        accountList.append(v);
    }
    out["accounts"] = accountList;
    Json::Value orderList(Json::arrayValue);
    for (const auto& [id, o] : orders) {
        Json::Value v(Json::objectValue);
        v["id"] = o.id;
        v["uid"] = o.uid;
        v["productId"] = o.productId;
        v["needPay"] = FromCents(o.needPayCents);
        v["upgrade"] = o.upgrade;
        v["done"] = o.done;
        orderList.append(v);
    }
    out["orders"] = orderList;
    Json::Value cardList(Json::arrayValue);
    for (const auto& c : cards) {
        Json::Value v(Json::objectValue);
        v["code"] = c.code;
        v["amount"] = FromCents(c.amountCents);
        v["usedBy"] = c.usedBy;
        cardList.append(v);
    }
    out["cards"] = cardList;
    Json::Value macs(Json::objectValue);
    for (const auto& [mac, who] : authorisedMacs) {
        // Shows only the client id of the pair, not the uid that goes with it.
        macs[mac] = who.second;
    }
    out["gatewayAuthorised"] = macs;
    return out;
}

}  // namespace tvl::sim
