// Account host: SMS codes, registration, password reset and change, log-in, the online check
// and the payment API (balance, paying an order, recharge cards).
#include "tools/simulator/json_util.h"
#include "tools/simulator/messages.h"
#include "tools/simulator/service_api.h"

#include "client/service/crypto/crypto.h"

namespace tvl::sim {

namespace {

// Counted in bytes by std::string::size(), so a character outside ASCII counts as several in
// UTF-8. Sign-up, reset and change apply it; log-in does not.
constexpr std::size_t kMinPasswordLength = 6;

}  // namespace

// First step of sign-up (type 1) and of password reset (type 2). The id returned here has to come
// back with the code in the second step. Sign-up needs a number without an account and stores
// owner 0; reset needs an existing account and stores its uid, which resetPassword compares later.
ServiceAnswer ServiceApi::userValid(const Call& c) {
    const FormFields form = FormFields::Parse(c.request.body, false);
    const std::string mobile = form.value("mobile");
    const std::string type = form.value("type");
    if (!World::ValidMobile(mobile)) {
        return refuse(400, msg::kBadMobile);
    }
    Account* account = world_.accountByMobile(mobile);
    Json::Value data(Json::objectValue);
    if (type == "1") {
        if (account != nullptr) {
            return refuse(409, msg::kMobileTaken);
        }
        data["id"] = world_.addVerification(CodePurpose::Signup, mobile, 0).id;
    } else if (type == "2") {
        if (account == nullptr) {
            return refuse(404, msg::kMobileUnknown);
        }
        data["id"] = world_.addVerification(CodePurpose::Reset, mobile, account->uid).id;
        data["uid"] = account->uid;
    } else {
        return refuse(400, msg::kMissingField);
    }
    return ok(data);
}

// The number comes from the verification record, not from the form, so the account goes to the
// number the code was issued for. checkCode has to run first, since v is dereferenced after it.
ServiceAnswer ServiceApi::mobileSignup(const Call& c) {
    const std::string password = c.body.fields.value("password");
    Verification* v = world_.verification(c.body.fields.value("id"));
    if (const auto problem = checkCode(v, CodePurpose::Signup, c.body.fields.value("code"))) {
        return refuse(400, *problem);
    }
    if (password.size() < kMinPasswordLength) {
        return refuse(400, msg::kPasswordShort);
    }
    // Checked again although userValid did so: another sign-up for the same number may have
    // finished since the code was issued.
    if (world_.accountByMobile(v->mobile) != nullptr) {
        return refuse(409, msg::kMobileTaken);
    }
    // Set only after the last check, so a password that is too short does not spend the code.
    v->used = true;
    world_.addAccount(v->mobile, password);
    return ok();
}

ServiceAnswer ServiceApi::resetPassword(const Call& c) {
    const std::string password = c.body.fields.value("password");
    Verification* v = world_.verification(c.body.fields.value("id"));
    if (const auto problem = checkCode(v, CodePurpose::Reset, c.body.fields.value("code"))) {
        return refuse(400, *problem);
    }
    const auto uid = ParseInteger(c.body.fields.value("uid"));
    Account* account = world_.accountByMobile(v->mobile);
    // The uid sent, the uid stored with the code and the uid of the account now found must agree.
    // With a code issued for uid 5, sending 6, text or nothing gets the same answer as a wrong
    // code.
    if (account == nullptr || !uid || *uid != v->ownerUid || account->uid != v->ownerUid) {
        return refuse(400, msg::kCodeInvalid);
    }
    if (password.size() < kMinPasswordLength) {
        return refuse(400, msg::kPasswordShort);
    }
    v->used = true;
    account->password = password;
    return ok();
}

// The old password arrives as "password" and the new one as "n". c.caller.account must point to an
// account on entry, as it must for the payment handlers.
ServiceAnswer ServiceApi::changePassword(const Call& c) {
    if (c.body.fields.value("password") != c.caller.account->password) {
        return refuse(403, msg::kOldPasswordWrong);
    }
    const std::string fresh = c.body.fields.value("n");
    if (fresh.size() < kMinPasswordLength) {
        return refuse(400, msg::kPasswordShort);
    }
    c.caller.account->password = fresh;
    return ok();
}

ServiceAnswer ServiceApi::login(const Call& c) {
    const FormFields& f = c.body.fields;
    Account* account = world_.accountByMobile(f.value("name"));
    // An unknown number and a wrong password get the same answer. Missing fields are reported only
    // after the password has matched.
    if (account == nullptr || f.value("password") != account->password) {
        return refuse(403, msg::kLoginFailed);
    }
    const auto device = ParseInteger(f.value("device"));
    const std::string app = f.value("app");
    if (!device || app.empty()) {
        return refuse(400, msg::kMissingField);
    }
    const Session& session =
        world_.openSession(*account, app, *device, c.request.header("x-client-id"));
    Json::Value data(Json::objectValue);
    data["uid"] = account->uid;
    data["sid"] = session.sid;
    // The session id goes out as it is, but the secret passes through SealValueForClient with the
    // key text that came in this request.
    data["session"] = SealValueForClient(session.secret, c.body.keyText);
    data["mobile"] = account->mobile;
    return ok(data);
}

ServiceAnswer ServiceApi::online(const Call&) {
    Json::Value data(Json::objectValue);
    data["online"] = true;
    return ok(data);
}

ServiceAnswer ServiceApi::paymentMy(const Call& c) {
    Json::Value data(Json::objectValue);
    data["balance"] = FromCents(c.caller.account->balanceCents);
    return ok(data);
}

ServiceAnswer ServiceApi::paymentPay(const Call& c) {
    const FormFields& f = c.body.fields;
    const auto orderId = ParseInteger(f.value("order"));
    Order* order = orderId ? world_.order(*orderId) : nullptr;
    // Somebody else's order is answered like an unknown one.
    if (order == nullptr || order->uid != c.caller.account->uid) {
        return refuse(404, msg::kOrderUnknown);
    }
    if (order->done) {
        return refuse(409, msg::kOrderDone);
    }
    const auto amount = ParseMoneyCents(f.value("amount"));
    // The client must repeat the order's details exactly. The amount is compared as whole cents,
    // so no rounding of fractions can make equal sums differ.
    if (f.value("product") != order->productName || f.value("args") != order->payArgs ||
        f.value("url") != order->payCallback || f.value("way") != "1" || !amount ||
        *amount != order->needPayCents) {
        return refuse(400, msg::kPayMismatch);
    }
    Account& account = *c.caller.account;
    // A balance equal to the price is enough: 1500 cents against 1500 passes and leaves 0.
    if (account.balanceCents < order->needPayCents) {
        return refuse(402, msg::kBalanceLow);
    }
    account.balanceCents -= order->needPayCents;
    world_.fulfil(*order);
    Json::Value data(Json::objectValue);
    data["balance"] = FromCents(account.balanceCents);
    data["order"] = order->id;
    return ok(data);
}

ServiceAnswer ServiceApi::paymentDeposit(const Call& c) {
    const FormFields& f = c.body.fields;
    // The amount only has to parse. The sum credited below is the card's own, so a request naming
    // another amount still adds what the card holds.
    if (f.value("way") != "2" || !ParseMoneyCents(f.value("amount"))) {
        return refuse(400, msg::kMissingField);
    }
    // "extra" is the Base64 form of "key=" followed by the card's secret code.
    const std::string extra = tvl::service::Base64Decode(f.value("extra"));
    constexpr std::string_view kPrefix = "key=";
    // substr from position 0 accepts a text shorter than the prefix, so empty or short input
    // simply fails to match.
    if (extra.substr(0, kPrefix.size()) != kPrefix) {
        return refuse(400, msg::kCardInvalid);
    }
    const std::string code = extra.substr(kPrefix.size());
    RechargeCard* card = World::ValidCardCode(code) ? world_.card(code) : nullptr;
    if (card == nullptr) {
        return refuse(404, msg::kCardInvalid);
    }
    // A usedBy of 0 marks an unused card, so no account may have uid 0.
    if (card->usedBy != 0) {
        return refuse(409, msg::kCardUsed);
    }
    card->usedBy = c.caller.account->uid;
    c.caller.account->balanceCents += card->amountCents;
    Json::Value data(Json::objectValue);
    data["amount"] = FromCents(card->amountCents);
    data["balance"] = FromCents(c.caller.account->balanceCents);
    return ok(data);
}

}  // namespace tvl::sim
