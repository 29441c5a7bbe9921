#include "client/billing/order.h"

#include <chrono>
#include <memory>

#include "client/billing/answer_values.h"
#include "client/billing/balance.h"
#include "client/billing/current_service.h"
#include "client/billing/upgrade_offers.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "platform/codepage.h"

namespace tvl::billing {

namespace {

// The pause between the order's result and the refresh of the package state: the service
// applies a paid order shortly after the payment.
constexpr std::chrono::milliseconds kRefreshDelay{1000};

}  // namespace

// The fixed words are converted to ANSI but the product name is appended unchanged, so it must
// already be ANSI.
std::string ConfirmationText(bool upgrade, std::string_view productName, double needPay) {
    std::string text = platform::Utf8ToAnsi(upgrade ? "升级" : "购买");
    text += productName;
    text += platform::Utf8ToAnsi(",需要支付");
    text += Fixed(needPay, 2);
    return text;
}

// Name "P", order 7, args "a", callback "u" and price 20 give
// "product=P&order=7&args=a&url=u&amount=20.00&way=1".
std::string PayPlaintext(std::string_view productName, int orderId, std::string_view payArgs,
                         std::string_view payCallback, double needPay) {
    std::string text = "product=";
    text += productName;
    text += "&order=" + std::to_string(orderId);
    text += "&args=";
    text += payArgs;
    text += "&url=";
    text += payCallback;
    text += "&amount=" + Fixed(needPay, 2) + "&way=1";
    return text;
}

std::optional<service::CallResult> PlaceOrder(core::ClientContext& ctx,
                                              const service::WorkerEnv& env,
                                              const ConfirmPayment& confirm) {
    using service::req::kOrderComplete;
    using service::req::kOrderService;
    using service::req::kPay;

    service::CallResult result;
    // One call: one nonce and one token for the order, the payment and the completion.
    service::ServiceCall call(ctx, env);
    const service::CallOutcome order =
        call.run(kOrderService, service::WithForm(ctx.orderParam.get()));
    if (!order.success) {
        result.text = order.text;
        return result;
    }
    const double needPay = service::NumberOf(order.data("needPay"));
    if (!QueryBalance(ctx, env, result.text)) {
        return result;
    }
    if (ctx.balance.get() < needPay) {
        result.text = platform::Utf8ToAnsi("余额不足,请先充值!");
        return result;
    }
    const int orderId = service::IntegerOf(order.data("id"));
    const std::string productName = service::TextOf(order.data("productName"));
    const service::PreparedRequest pay = call.prepare(
        kPay,
        service::WithForm(PayPlaintext(productName, orderId, service::TextOf(order.data("payArgs")),
                                       service::TextOf(order.data("payCallback")), needPay)));
    call.disconnect();

    if (!confirm(ConfirmationText(ctx.orderIsUpgrade.get(), productName, needPay))) {
        return std::nullopt;
    }

    const service::CallOutcome paid =
        needPay != 0
            ? call.send(kPay, pay)
            : call.run(kOrderComplete, service::WithForm("order=" + std::to_string(orderId)));
    call.disconnect();
    result.text.clear();
    if (!paid.success) {
        result.text = paid.text;
        return result;
    }
    result.ok = true;
    QueryBalance(ctx, env, result.text);
    return result;
}

bool ConfirmThroughWindow(platform::WindowId window, const std::string& question) {
    // The worker blocks here until the window answers, so the window's thread must not be waiting
    // for this worker.
    return platform::SendMessage(window, core::UM_PAY_CONFIRM, 1, 0,
                                 std::make_unique<core::MessageText>(question)) != 0;
}

void RunOrder(core::ClientContext& ctx, const service::WorkerEnv& env, platform::WindowId window,
              platform::WindowId owner) {
    const std::optional<service::CallResult> result = PlaceOrder(
        ctx, env,
        [window](const std::string& question) { return ConfirmThroughWindow(window, question); });
    if (!result) {
        return;  // cancelled: nothing more is requested or posted
    }
    service::PostCallResult(window, core::UM_ORDER_RESULT, *result);

    env.clock->sleepFor(kRefreshDelay);
    std::int64_t endTime = 0;
    const bool found = QueryCurrentService(ctx, env, endTime);
    PostServicesResult(window, found, endTime);
    PostServicesResult(owner, found, endTime);
    // The offers change with the package: a new worker, as the window would start one.
    core::StartWorkerJob(
        [context = &ctx, env, window] { PostUpgradeOffers(*context, env, window); }, window,
        {core::UM_UPGRADES_RESULT, {}});
}

void PlaceOrderAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                     std::string orderParam, platform::WindowId window, platform::WindowId owner) {
    ctx.orderParam = std::move(orderParam);
    core::StartWorkerJob(
        [context = &ctx, env, window, owner] { RunOrder(*context, env, window, owner); }, window,
        service::FailureReplyFor(core::UM_ORDER_RESULT, service::req::kOrderService));
}

}  // namespace tvl::billing
