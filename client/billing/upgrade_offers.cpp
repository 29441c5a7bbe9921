#include "client/billing/upgrade_offers.h"

#include "client/billing/answer_values.h"
#include "client/core/client_context.h"
#include "client/core/html_text.h"
#include "client/core/messages.h"
#include "client/service/worker_support.h"
#include "platform/codepage.h"

namespace tvl::billing {

namespace {

constexpr int kOffersSuccess = 200;

}  // namespace

UpgradeOffer ReadOffer(const Json::Value& element) {
    UpgradeOffer offer;
    offer.name = service::TextOf(service::Member(element, "name"));
    offer.currency = service::TextOf(service::Member(element, "currency"));
    offer.promo = service::TextOf(service::Member(element, "promo"));
    offer.needPay = service::NumberOf(service::Member(element, "needPay"));
    offer.id = service::IntegerOf(service::Member(element, "id"));
    offer.defaultAutoPay = service::TruthOf(service::Member(element, "defaultAutoPay"));
    offer.defaultTimeAdd = service::IntegerOf(service::Member(element, "defaultTimeAdd"));
    offer.upgrade = service::TruthOf(service::Member(element, "upgrade"));
    return offer;
}

// Id 12 without auto-pay and with time add 3 gives
// "product_id=12&auto_pay=false&time_add_type=3&amount=1". The flag is spelled out because
// std::to_string would turn it into 0 or 1.
std::string OrderParamOf(const UpgradeOffer& offer) {
    return "product_id=" + std::to_string(offer.id) +
           "&auto_pay=" + (offer.defaultAutoPay ? "true" : "false") +
           "&time_add_type=" + std::to_string(offer.defaultTimeAdd) + "&amount=1";
}

std::string OfferRowHtml(const UpgradeOffer& offer) {
    std::string program = offer.upgrade ? platform::Utf8ToAnsi("升级为") : std::string();
    core::AppendHtmlEscaped(program, offer.name);
    std::string row =
        R"(<div class="menus"><div class="main"><div class="left"><h3 class="program">)";
    row += program;
    row += R"(</h3><h3 class="money">)";
    row += Fixed(offer.needPay, 1);
    core::AppendHtmlEscaped(row, offer.currency);
    row += R"(</h3><div class="clear"></div><div class="worlds"><div class="minbox"><p>)";
    core::AppendHtmlEscaped(row, offer.promo);
    row += R"(</p></div></div></div><div class="right"><div class=")";
    row += offer.upgrade ? "btnsj" : "btn";
    row += R"("><a href="#" name="goumaitaocan" id=")";
    row += OrderParamOf(offer);
    row += R"(" hint=")";
    row += offer.upgrade ? "shengji" : "goumai";
    row += R"("></a></div></div></div></div>)";
    return row;
}

std::string OfferListHtml(const Json::Value& answer) {
    // RenderShareView looks for this id inside "packages" to show the list, so the two must stay
    // the same. With no offers the empty wrapper is still returned.
    std::string html = R"(<div id="buy">)";
    const Json::Value& list = service::Member(service::Member(answer, "data"), "allServices");
    for (const Json::Value* element : ElementsOf(list)) {
        html += platform::AnsiToUtf8(OfferRowHtml(ReadOffer(*element)));
    }
    html += "</div>";
    return html;
}

std::optional<std::string> LoadUpgradeOffers(core::ClientContext& ctx,
                                             const service::WorkerEnv& env) {
    service::ServiceCall call(ctx, env);
    const service::CallOutcome out = call.run(service::req::kUpgrades);
    call.disconnect();
    if (!out.success) {
        return std::nullopt;
    }
    return OfferListHtml(out.answer);
}

void PostUpgradeOffers(core::ClientContext& ctx, const service::WorkerEnv& env,
                       platform::WindowId window) {
    std::optional<std::string> html = LoadUpgradeOffers(ctx, env);
    if (html) {
        core::PostResult(window, core::UM_UPGRADES_RESULT, kOffersSuccess, std::move(*html));
    } else {
        platform::PostMessage(window, core::UM_UPGRADES_RESULT, 0, 0);
    }
}

void LoadUpgradeOffersWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    PostUpgradeOffers(*params.context, env, params.window);
}

void LoadUpgradeOffersAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                            platform::WindowId window) {
    service::StartWorker(&LoadUpgradeOffersWorker, window, &ctx, env,
                         {core::UM_UPGRADES_RESULT, {}});
}

}  // namespace tvl::billing
