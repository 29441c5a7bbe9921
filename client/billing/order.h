// Buying or upgrading a package from the offer list: the order worker creates the order
// (request 24), checks the balance, asks the window to confirm with a synchronous
// UM_PAY_CONFIRM, pays from the balance (request 26) or completes a free order (request 25),
// refreshes the balance, posts UM_ORDER_RESULT, and a second later refreshes the current package
// and the offers.
//
// Layers as in client/service/account.h, with the confirmation passed in so that the operation
// runs without a window in tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/service/service_call.h"
#include "client/service/worker_support.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::billing {

// The question of the confirmation (ANSI): "<升级|购买><product name>,需要支付<price, 2 decimals>".
std::string ConfirmationText(bool upgrade, std::string_view productName, double needPay);

// The plaintext of the pay request, sealed before it goes:
// "product=<name>&order=<id>&args=<payArgs>&url=<payCallback>&amount=<price, 2 decimals>&way=1".
// Values go in as they stand.
std::string PayPlaintext(std::string_view productName, int orderId, std::string_view payArgs,
                         std::string_view payCallback, double needPay);

// Asks the user; true goes on with the payment.
using ConfirmPayment = std::function<bool(const std::string& question)>;

// The order up to its result: request 24 with `orderParam`, QueryBalance, the balance check,
// `confirm` (only when the balance covers the price), then request 26 or 25 and QueryBalance
// again. Nothing when the user cancelled; otherwise the result of UM_ORDER_RESULT (its text
// empty, or the failure text, or after a payment the failed balance refresh's text).
std::optional<service::CallResult> PlaceOrder(core::ClientContext& ctx,
                                              const service::WorkerEnv& env,
                                              const ConfirmPayment& confirm);

// Asks `window` with UM_PAY_CONFIRM (wParam 1, the question as its text payload) and waits for
// the answer; a window that is gone answers 0 (cancel).
bool ConfirmThroughWindow(platform::WindowId window, const std::string& question);

// The worker: PlaceOrder confirmed through `window`; when not cancelled, posts UM_ORDER_RESULT
// to `window`, waits one second on the env's clock, posts UM_SERVICES_RESULT from
// QueryCurrentService to `window` and `owner`, and starts the offers worker (PostUpgradeOffers) for
// `window` with the same env.
void RunOrder(core::ClientContext& ctx, const service::WorkerEnv& env, platform::WindowId window,
              platform::WindowId owner);

// UI thread: stores `orderParam` (the offer anchor's id) and starts the worker. The caller sets
// `orderIsUpgrade` before. `owner` is the window's parent or owner (the main window).
void PlaceOrderAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                     std::string orderParam, platform::WindowId window, platform::WindowId owner);

}  // namespace tvl::billing
