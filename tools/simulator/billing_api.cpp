// Billing host: arrears and their settlement, the account's services, the offers it may buy or
// upgrade to, the auto-pay switch, orders and the completion of free orders.
#include <algorithm>

#include "tools/simulator/json_util.h"
#include "tools/simulator/messages.h"
#include "tools/simulator/service_api.h"

namespace tvl::sim {

namespace {

constexpr int kMaxOrderAmount = 12;

// Accepts exactly "true" or "false". A missing field, "1" or "True" gives nullopt, so callers can
// tell a bad value from a plain false and refuse it.
std::optional<bool> ParseTruth(const std::string& text) {
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

// Walks the catalogue once and yields at most one offer per product; a product that qualifies both
// as an upgrade and as an ordinary purchase appears only as the upgrade. The offers point into
// world_.products, so use them before that list changes.
std::vector<ServiceApi::Offer> ServiceApi::offersFor(Account& account) {
    std::vector<Offer> offers;
    const Service* current = world_.currentService(account);
    for (const Product& p : world_.products) {
        // An upgrade needs a current service, a different product, and that service's product
        // listed in upgradeFrom. The null test comes first because the later terms read through
        // current.
        const bool upgrade = current != nullptr && p.id != current->productId &&
                             std::find(p.upgradeFrom.begin(), p.upgradeFrom.end(),
                                       current->productId) != p.upgradeFrom.end();
        if (upgrade) {
            // A negative upgradePriceCents means no special price is set, so the full price
            // applies: -1 with priceCents 3000 costs 3000, while 0 is a real price and makes the
            // upgrade free. The p.offered flag is not consulted here, so a product not on general
            // sale can still be an upgrade target.
            offers.push_back({&p, true, current->serviceId,
                              p.upgradePriceCents >= 0 ? p.upgradePriceCents : p.priceCents});
        } else if (p.offered) {
            offers.push_back({&p, false, 0, p.priceCents});
        }
    }
    return offers;
}

// Reads through caller.account without a null test, as the other calls taking a Call here do, so
// the call must arrive with its account already resolved.
ServiceAnswer ServiceApi::credit(const Call& c) {
    Json::Value data(Json::objectValue);
    data["arrears"] = FromCents(c.caller.account->arrearsCents);
    return ok(data);
}

ServiceAnswer ServiceApi::creditSettle(const Call& c) {
    // Arrears are paid from the balance as far as it goes.
    Account& account = *c.caller.account;
    // Takes the smaller of balance and debt: balance 2000 and arrears 3000 settle 2000, leaving 0
    // and 1000. The floor of 0 matters for a negative balance, where the smaller value would
    // otherwise be negative and the subtractions below would raise both balance and arrears.
    const std::int64_t settled =
        std::max<std::int64_t>(0, std::min(account.balanceCents, account.arrearsCents));
    account.balanceCents -= settled;
    account.arrearsCents -= settled;
    Json::Value data(Json::objectValue);
    data["settled"] = FromCents(settled);
    data["arrears"] = FromCents(account.arrearsCents);
    data["balance"] = FromCents(account.balanceCents);
    return ok(data);
}

ServiceAnswer ServiceApi::userServices(const Call& c) {
    Json::Value list(Json::arrayValue);
    for (const Service& s : c.caller.account->services) {
        const Product* p = world_.product(s.productId);
        Json::Value entry(Json::objectValue);
        entry["serviceId"] = s.serviceId;
        entry["productId"] = s.productId;
        entry["endTime"] = static_cast<Json::Int64>(s.endTime);
        entry["autoPay"] = s.autoPay;
        Json::Value info(Json::objectValue);
        // A service may refer to a product that the catalogue lookup does not find; it is still
        // listed, with type 0 and an empty name.
        info["appProductType"] = p != nullptr ? p->appProductType : 0;
        info["name"] = p != nullptr ? p->name : std::string();
        info["productId"] = s.productId;
        entry["serviceInfo"] = info;
        list.append(entry);
    }
    Json::Value data(Json::objectValue);
    data["allServices"] = list;
    return ok(data);
}

ServiceAnswer ServiceApi::upgrades(const Call& c) {
    // Only the presence of app_id is checked; its value does not filter the list. Ordinary offers
    // are listed too, told apart by the "upgrade" flag.
    if (FormFields::Parse(c.request.query, true).value("app_id").empty()) {
        return refuse(400, msg::kMissingField);
    }
    Json::Value list(Json::arrayValue);
    for (const Offer& offer : offersFor(*c.caller.account)) {
        const Product& p = *offer.product;
        Json::Value entry(Json::objectValue);
        entry["id"] = p.id;
        entry["name"] = p.name;
        entry["currency"] = p.currency;
        entry["promo"] = p.promo;
        entry["needPay"] = FromCents(offer.needPayCents);
        entry["defaultAutoPay"] = p.defaultAutoPay;
        entry["defaultTimeAdd"] = p.defaultTimeAdd;
        entry["upgrade"] = offer.upgrade;
        list.append(entry);
    }
    Json::Value data(Json::objectValue);
    data["allServices"] = list;
    return ok(data);
}

ServiceAnswer ServiceApi::serviceChange(const Call& c) {
    const FormFields form = FormFields::Parse(c.request.body, false);
    const auto serviceId = ParseInteger(form.value("service_id"));
    const auto autoPay = ParseTruth(form.value("auto_pay"));
    if (!serviceId || !autoPay) {
        return refuse(400, msg::kMissingField);
    }
    // The search covers the caller's own services only, so an id belonging to another account gets
    // the same 404 as one that does not exist.
    for (Service& s : c.caller.account->services) {
        if (s.serviceId == *serviceId) {
            s.autoPay = *autoPay;
            return ok();
        }
    }
    return refuse(404, msg::kServiceUnknown);
}

// Matches the request against a freshly computed offer list, so price and upgrade status come from
// the world and not from the client. The order is added only after all checks pass, so a refused
// call leaves none behind. Nothing is charged or fulfilled here.
ServiceAnswer ServiceApi::orderService(const Call& c) {
    const FormFields form = FormFields::Parse(c.request.body, false);
    const auto productId = ParseInteger(form.value("product_id"));
    const auto autoPay = ParseTruth(form.value("auto_pay"));
    const auto timeAdd = ParseInteger(form.value("time_add_type"));
    const auto amount = ParseInteger(form.value("amount"));
    if (!productId || !autoPay || !timeAdd || !amount || *amount < 1 || *amount > kMaxOrderAmount) {
        return refuse(400, msg::kMissingField);
    }
    Account& account = *c.caller.account;
    for (const Offer& offer : offersFor(account)) {
        if (offer.product->id != *productId) {
            continue;
        }
        Order& order = world_.addOrder();
        order.uid = account.uid;
        order.productId = offer.product->id;
        order.productName = offer.product->name;
        order.autoPay = *autoPay;
        order.timeAddType = static_cast<int>(*timeAdd);
        order.upgrade = offer.upgrade;
        order.upgradeServiceId = offer.upgradeServiceId;
        // An upgrade replaces one service, so the requested amount is ignored: amount 3 at 1500
        // cents becomes 1 and costs 1500, while an ordinary offer at 3000 with amount 3 costs
        // 9000. The amount must be set before needPayCents, which multiplies by it.
        order.amount = offer.upgrade ? 1 : static_cast<int>(*amount);
        order.needPayCents = offer.needPayCents * order.amount;
        // Both travel unescaped inside the sealed payment text: no "&" in either.
        order.payArgs = "pid" + std::to_string(order.productId) + "-t" +
                        std::to_string(order.timeAddType) + "-a" + (order.autoPay ? "1" : "0") +
                        (order.upgrade ? "-u" : "");
        order.payCallback = "http://127.0.0.1:" + std::to_string(world_.topology.billingPort) +
                            "/api2/order/notify";
        Json::Value data(Json::objectValue);
        data["id"] = order.id;
        data["needPay"] = FromCents(order.needPayCents);
        data["productId"] = order.productId;
        data["amount"] = order.amount;
        data["payArgs"] = order.payArgs;
        data["payCallback"] = order.payCallback;
        data["productName"] = order.productName;
        return ok(data);
    }
    return refuse(404, msg::kProductUnknown);
}

// Fulfils an order that costs nothing. An unparsable id, an unknown order and another account's
// order all get the same 404. The done test precedes the price test, so a finished order answers
// 409 whatever it cost.
ServiceAnswer ServiceApi::orderComplete(const Call& c) {
    const auto orderId = ParseInteger(FormFields::Parse(c.request.body, false).value("order"));
    Order* order = orderId ? world_.order(*orderId) : nullptr;
    if (order == nullptr || order->uid != c.caller.account->uid) {
        return refuse(404, msg::kOrderUnknown);
    }
    if (order->done) {
        return refuse(409, msg::kOrderDone);
    }
    if (order->needPayCents != 0) {
        return refuse(400, msg::kOrderNotFree);
    }
    world_.fulfil(*order);
    return ok();
}

}  // namespace tvl::sim
