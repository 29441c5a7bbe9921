// The billing commands: balance, current package, offers and orders (with the payment
// confirmation on the terminal), recharge, automatic renewal and shared sub-accounts. The same
// starters and messages as the personal center and the add-sub-account dialog.
#include <json/json.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "client/billing/auto_pay.h"
#include "client/billing/balance.h"
#include "client/billing/current_service.h"
#include "client/billing/deposit.h"
#include "client/billing/order.h"
#include "client/billing/share.h"
#include "client/billing/share_view.h"
#include "client/billing/upgrade_offers.h"
#include "client/cli/pending_codes.h"
#include "client/cli/session.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/frontend/formatting.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/offer_list.h"
#include "client/frontend/result_texts.h"

namespace tvl::cli {

using namespace frontend;

namespace {

// Asks the service for nothing: it prints what the context holds, so callers first await a result
// whose worker has refreshed the balance.
void ReportBalance(Session& s) {
    const double balance = s.ctx.balance.get();
    s.report.set("balance", balance);
    s.report.line("balance: " + OneDecimal(balance));
}

// The current package, as UM_SERVICES_RESULT left it in the context.
void ReportPackage(Session& s, const platform::Message& m) {
    // A failed result is reported as "no current package" and does not fail the command. JSON
    // readers can rely on hasPackage being there, while "package" appears only when it is true.
    const bool found = Succeeded(m);
    s.report.set("hasPackage", found);
    if (!found) {
        s.report.line("no current package");
        return;
    }
    // The end time travels in the message itself; name, id and renewal flag are read from the
    // context. Both belong to the same answer, so call this right after the await, before another
    // refresh is started.
    const std::int64_t endTime = static_cast<std::int64_t>(m.lParam);
    const std::string name = Utf8(s.ctx.serviceName.get());
    const bool autoPay = s.ctx.autoPay.get();
    Json::Value package(Json::objectValue);
    package["name"] = name;
    package["serviceId"] = s.ctx.serviceId.get();
    package["endTime"] = static_cast<Json::Int64>(endTime);
    package["autoPay"] = autoPay;
    s.report.set("package", package);
    s.report.line("package: " + name);
    s.report.line(ExpiryText(endTime));
    s.report.line(std::string("automatic renewal: ") + (autoPay ? "on" : "off"));
}

// Asks for the current package; false (the command is over) when no answer came.
bool LoadPackage(Session& s, platform::Message& m) {
    billing::RefreshServiceAsync(s.ctx, s.env, s.id(), 0);
    return s.await({core::UM_SERVICES_RESULT}, m);
}

// Loads the offers; false (the command has failed) when they could not be had.
bool LoadOffers(Session& s, std::vector<OfferEntry>& offers, int& status) {
    billing::LoadUpgradeOffersAsync(s.ctx, s.env, s.id());
    platform::Message m;
    if (!s.await({core::UM_UPGRADES_RESULT}, m)) {
        status = s.noAnswer();
        return false;
    }
    if (m.wParam != 200) {
        status = s.report.fail("the offers could not be loaded");
        return false;
    }
    offers = ReadOfferList(core::MessageTextOf(m));
    return true;
}

// `text` followed by blanks up to `columns` terminal columns (a wide character takes two).
std::string PadTo(const std::string& text, std::size_t columns) {
    // Counts columns from the UTF-8 bytes without decoding them: an ASCII byte is one column, the
    // first byte of a longer sequence two, and continuation bytes (10xxxxxx) none. "是" is three
    // bytes, E6 98 AF, and counts 2 + 0 + 0 = 2, so padding it to 5 adds three blanks.
    std::size_t used = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            used += 1;
        } else if ((byte & 0xC0) != 0x80) {
            used += 2;
        }
    }
    // Text that already fills the columns is returned whole, never cut; the subtraction is reached
    // only when used < columns, so the unsigned difference cannot wrap.
    return used >= columns ? text : text + std::string(columns - used, ' ');
}

// Exact match on a short list. An empty line, "Yes" or "y " with a trailing blank all count as no,
// which fits the [y/N] prompt: anything unclear does not pay.
bool IsYes(std::string_view answer) {
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "是";
}

}  // namespace

int RunBalance(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    billing::RefreshBalanceAsync(s.ctx, s.env, s.id());
    platform::Message m;
    if (!s.await({core::UM_BALANCE_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail("the balance could not be read");
    }
    ReportBalance(s);
    const double arrears = s.ctx.arrears.get();
    s.report.set("arrears", arrears);
    s.report.line("arrears: " + OneDecimal(arrears));
    return s.report.succeed();
}

int RunServices(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    platform::Message m;
    if (!LoadPackage(s, m)) {
        return s.noAnswer();
    }
    ReportPackage(s, m);
    return s.report.succeed();
}

// The index shown is the position in the list as the service returned it. RunBuy loads the list
// anew and counts in the same way, so changing the order or filtering here alone would make `buy`
// pick another offer.
int RunOffers(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    std::vector<OfferEntry> offers;
    int status = kExitFailed;
    if (!LoadOffers(s, offers, status)) {
        return status;
    }
    Json::Value list(Json::arrayValue);
    s.report.line("INDEX  PRICE     OFFER");
    for (std::size_t i = 0; i < offers.size(); ++i) {
        const OfferEntry& o = offers[i];
        Json::Value v(Json::objectValue);
        v["index"] = static_cast<Json::UInt>(i);
        v["title"] = o.title;
        v["price"] = o.price;
        v["promo"] = o.promo;
        v["upgrade"] = o.upgrade;
        v["productId"] = o.productId;
        v["orderParam"] = o.orderParam;
        list.append(v);
        // The widths 5 and 8 plus two blanks each match the header line above, where OFFER starts
        // at column 17. PadTo is needed for the price because it may hold wide characters.
        s.report.line(PadTo(std::to_string(i), 5) + "  " + PadTo(o.price, 8) + "  " + o.title +
                      (o.promo.empty() ? "" : "  (" + o.promo + ")"));
    }
    // An empty list is a success: the text says so, and the JSON still gets "offers" as an empty
    // array.
    if (offers.empty()) {
        s.report.line("(no offers)");
    }
    s.report.set("offers", list);
    return s.report.succeed();
}

int RunBuy(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    // Nobody could answer the confirmation: refuse before anything is ordered.
    if (!s.invocation.yes && !s.terminal.interactive()) {
        return s.report.fail(
            "the payment needs a confirmation: run it on a terminal, or give --yes", kExitUsage);
    }
    std::vector<OfferEntry> offers;
    int status = kExitFailed;
    if (!LoadOffers(s, offers, status)) {
        return status;
    }
    const std::size_t index = std::stoul(s.arg(0));
    if (index >= offers.size()) {
        return s.report.fail("no offer with index " + s.arg(0) + " (see tavrinctl offers)");
    }
    const OfferEntry& offer = offers[index];
    s.report.set("offer", offer.title);

    // The order worker asks through UM_PAY_CONFIRM and waits; a cancel posts nothing, so the
    // answerer ends the wait itself.
    bool cancelled = false;
    s.window.setPaymentAnswerer([&](const std::string& questionAnsi) {
        const std::string question = Utf8(questionAnsi);
        s.report.set("question", question);
        bool pay = s.invocation.yes;
        if (pay) {
            s.report.line(question + " (confirmed by --yes)");
        } else {
            const auto answer = s.terminal.prompt(question + " [y/N] ", true);
            pay = answer && IsYes(*answer);
        }
        if (!pay) {
            cancelled = true;
            platform::PostMessage(s.id(), kCliJobDone, 0);
        }
        return pay;
    });
    s.ctx.orderIsUpgrade = offer.upgrade;
    billing::PlaceOrderAsync(s.ctx, s.env, offer.orderParam, s.id(), 0);
    platform::Message m;
    if (!s.await({core::UM_ORDER_RESULT, kCliJobDone}, m)) {
        return s.noAnswer();
    }
    if (cancelled) {
        return s.report.fail("payment cancelled");
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kBuyFailed));
    }
    s.report.line(std::string(texts::kBought));
    // A failed balance refresh after the payment comes as the text of a success.
    if (const std::string note = TextOf(m); !note.empty()) {
        s.report.line(note);
        s.report.set("notice", note);
    }
    ReportBalance(s);
    // A second later the worker reads the package again and then the offers.
    platform::Message package;
    if (s.await({core::UM_SERVICES_RESULT}, package)) {
        ReportPackage(s, package);
        platform::Message ignored;
        s.await({core::UM_UPGRADES_RESULT}, ignored);
    }
    return s.report.succeed();
}

int RunDeposit(Session& s) {
    const std::string& code = s.arg(0);
    if (const CheckResult bad = CheckRechargeCode(code)) {
        return s.badInput(*bad);
    }
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    billing::DepositAsync(s.ctx, s.env, code, s.id());
    platform::Message m;
    if (!s.await({core::UM_DEPOSIT_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kRechargeFailed));
    }
    s.report.line(std::string(texts::kRecharged));
    if (const std::string note = TextOf(m); !note.empty()) {
        s.report.line(note);
        s.report.set("notice", note);
    }
    ReportBalance(s);
    return s.report.succeed();
}

int RunAutopay(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    // The switch belongs to the current package, which this process has not read yet.
    platform::Message m;
    if (!LoadPackage(s, m)) {
        return s.noAnswer();
    }
    if (s.ctx.serviceId.get() == 0) {
        return s.report.fail("no current package to renew");
    }
    const bool before = s.ctx.autoPay.get();
    const bool wanted = s.hasArg(0) ? s.arg(0) == "on" : !before;
    if (wanted != before) {
        billing::ToggleAutoPayAsync(s.ctx, s.env, s.id());
        if (!s.await({core::UM_AUTOPAY_RESULT}, m)) {
            return s.noAnswer();
        }
        if (m.wParam != billing::kAutoPaySwitched) {
            s.report.set("autoPay", before);
            return s.report.fail("the automatic renewal could not be switched");
        }
    }
    const bool now = s.ctx.autoPay.get();
    s.report.set("autoPay", now);
    s.report.set("changed", now != before);
    s.report.line(std::string("automatic renewal: ") + (now ? "on" : "off") +
                  (now == before ? " (unchanged)" : ""));
    return s.report.succeed();
}

int RunShare(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    billing::QueryShareInfoAsync(s.ctx, s.env, s.id());
    platform::Message m;
    if (!s.await({core::UM_SHARE_INFO_RESULT}, m)) {
        return s.noAnswer();
    }
    // The worker reads the package afterwards; let it finish.
    platform::Message package;
    if (!Succeeded(m)) {
        s.await({core::UM_SERVICES_RESULT}, package);
        return s.report.fail("the sharing state could not be read");
    }
    const billing::ShareInfo info = billing::ParseShareInfo(core::MessageTextOf(m));
    s.report.set("userPackageType", info.userPackageType);
    switch (info.userPackageType) {
        case 1: {
            s.report.set("role", "main");
            Json::Value children(Json::arrayValue);
            s.report.line("main account of a sharing package; sub-accounts:");
            for (const billing::ShareChild& c : info.children) {
                Json::Value v(Json::objectValue);
                v["uid"] = c.uid;
                v["mobile"] = Utf8(c.mobile);
                children.append(v);
                s.report.line("  " + std::to_string(c.uid) + "  " + Utf8(c.mobile));
            }
            if (info.children.empty()) {
                s.report.line("  (none yet)");
            }
            if (info.children.size() < billing::kSubAccountsOffered) {
                s.report.line("add one with: tavrinctl share-code MOBILE, then share-bind");
            }
            s.report.set("subAccounts", children);
            break;
        }
        case 2: {
            const std::string main = Utf8(info.mainInfo);
            s.report.set("role", "sub");
            s.report.set("mainInfo", main);
            s.report.line("sub-account of " + main + "; leave it with: tavrinctl share-unbind " +
                          std::to_string(s.ctx.uid.get()));
            break;
        }
        case 0:
            s.report.set("role", "none");
            s.report.line("no sharing package");
            break;
        default:
            s.report.set("role", "unknown");
            s.report.line("unknown sharing state " + std::to_string(info.userPackageType));
            break;
    }
    s.await({core::UM_SERVICES_RESULT}, package);
    return s.report.succeed();
}

int RunShareCode(Session& s) {
    const std::string& mobile = s.arg(0);
    if (const CheckResult bad = CheckShareCodeRequest(Utf8(mobile))) {
        return s.badInput(*bad);
    }
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    billing::RequestShareCodeAsync(s.ctx, s.env, mobile, s.id());
    platform::Message m;
    if (!s.await({core::UM_SHARE_CODE_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kShareCodeFailed));
    }
    SavePendingCode(s.settingsDir, CodePurpose::Share, {mobile, s.ctx.shareVerifyId.get(), 0});
    s.report.line(std::string(texts::kShareCodeSent));
    s.report.set("mobile", Utf8(mobile));
    return s.report.succeed();
}

int RunShareBind(Session& s) {
    const std::string& mobile = s.arg(0);
    const std::string& code = s.arg(1);
    if (const CheckResult bad = CheckShareBind(Utf8(mobile), code)) {
        return s.badInput(*bad);
    }
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    // The dialog offers the bind only after a successful code request for the number.
    const auto pending = LoadPendingCode(s.settingsDir, CodePurpose::Share, mobile);
    if (!pending) {
        return s.report.fail("no code was asked for " + Utf8(mobile) +
                             ": run tavrinctl share-code " + Utf8(mobile) + " first");
    }
    s.ctx.shareVerifyId = pending->verifyId;
    billing::BindShareUserAsync(s.ctx, s.env, mobile, code, s.id());
    platform::Message m;
    if (!s.await({core::UM_SHARE_BIND_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kBindFailed));
    }
    ClearPendingCode(s.settingsDir, CodePurpose::Share);
    s.report.line("bound " + Utf8(mobile) + " as a sub-account");
    s.report.set("mobile", Utf8(mobile));
    return s.report.succeed();
}

int RunShareUnbind(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    billing::UnbindShareUserAsync(s.ctx, s.env, s.arg(0), s.id());
    platform::Message m;
    if (!s.await({core::UM_SHARE_UNBIND_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kUnbindFailed));
    }
    s.report.line(std::string(texts::kUnbound));
    return s.report.succeed();
}

}  // namespace tvl::cli
