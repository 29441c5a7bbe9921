// The packages the user may buy or upgrade to (request 22), turned into the offer list markup of
// the personal center: one row per offer, whose anchor id is the order parameter that
// PlaceOrderAsync sends when the user picks it.
//
// Layers as in client/service/account.h: starter (UI thread), worker routine, synchronous
// operation (any thread).
#pragma once

#include <optional>
#include <string>

#include <json/value.h>

#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::billing {

// One element of "allServices" in the offers answer. Texts are ANSI, as the answer was read.
struct UpgradeOffer {
    std::string name;
    std::string currency;
    std::string promo;
    double needPay = 0;
    int id = 0;
    bool defaultAutoPay = false;
    int defaultTimeAdd = 0;
    bool upgrade = false;
};

// Reads an offer element: missing texts empty, missing numbers 0, missing truth values false.
UpgradeOffer ReadOffer(const Json::Value& element);

// "product_id=<id>&auto_pay=<true|false>&time_add_type=<n>&amount=1": the anchor's id and the
// order parameter.
std::string OrderParamOf(const UpgradeOffer& offer);

// One offer row (ANSI): heading "<name>" or "升级为<name>", price "%.1f" with the currency, the
// promo text, and the anchor with class "btnsj"/hint "shengji" for an upgrade, "btn"/"goumai"
// otherwise. Values go in as they stand.
std::string OfferRowHtml(const UpgradeOffer& offer);

// The whole list (UTF-8): "<div id=\"buy\">", each element's row converted from ANSI, "</div>".
std::string OfferListHtml(const Json::Value& answer);

// Request 22: the list markup (UTF-8) when the HTTP status and "status" are 200, else nothing.
std::optional<std::string> LoadUpgradeOffers(core::ClientContext& ctx,
                                             const service::WorkerEnv& env);

// LoadUpgradeOffers, then posts UM_UPGRADES_RESULT to `window`: wParam 200 and the markup as the
// message's text payload (core::MessageText, freed with the message) on success; wParam 0, no
// payload otherwise. lParam is 0 either way.
void PostUpgradeOffers(core::ClientContext& ctx, const service::WorkerEnv& env,
                       platform::WindowId window);

void LoadUpgradeOffersWorker(core::WorkerParams params, const service::WorkerEnv& env);
void LoadUpgradeOffersAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                            platform::WindowId window);

}  // namespace tvl::billing
