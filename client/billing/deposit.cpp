#include "client/billing/deposit.h"

#include "client/billing/answer_values.h"
#include "client/billing/balance.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/service/crypto/crypto.h"
#include "client/service/worker_support.h"

namespace tvl::billing {

std::string DepositPlaintext(std::string_view code) {
    // Code "12" gives "amount=0.00&way=2&extra=a2V5PTEy".
    return "amount=" + Fixed(0, 2) +
           "&way=2&extra=" + service::Base64Encode("key=" + std::string(code));
}

service::CallResult Deposit(core::ClientContext& ctx, const service::WorkerEnv& env) {
    // One call: the deposit and the settlement share one header block.
    service::ServiceCall call(ctx, env);
    const service::CallOutcome deposit = call.run(
        service::req::kDeposit, service::WithForm(DepositPlaintext(ctx.depositParam.get())));
    if (!deposit.success) {
        return {false, deposit.text};
    }
    call.run(service::req::kCreditSettle, service::WithForm("0"));
    call.disconnect();
    service::CallResult result{true, {}};
    QueryBalance(ctx, env, result.text);
    return result;
}

void DepositWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    service::RunAndPost(&Deposit, params, env, core::UM_DEPOSIT_RESULT);
}

void DepositAsync(core::ClientContext& ctx, const service::WorkerEnv& env, std::string code,
                  platform::WindowId window) {
    ctx.depositParam = std::move(code);
    service::StartWorker(&DepositWorker, window, &ctx, env,
                         service::FailureReplyFor(core::UM_DEPOSIT_RESULT, service::req::kDeposit));
}

}  // namespace tvl::billing
