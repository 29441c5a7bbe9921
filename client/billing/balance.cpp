#include "client/billing/balance.h"

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/service/worker_support.h"

namespace tvl::billing {

namespace {

// `credit` is set only after `balance`, so it is never true alone.
struct BalanceReading {
    bool balance = false;  // request 19 succeeded and `balance` was stored
    bool credit = false;   // request 20 succeeded too and `arrears` was stored
    std::string message;   // request 19's failure text
};

BalanceReading ReadBalance(core::ClientContext& ctx, const service::WorkerEnv& env) {
    BalanceReading reading;
    service::ServiceCall call(ctx, env);
    const service::CallOutcome balance = call.run(service::req::kPaymentBalance);
    if (!balance.success) {
        reading.message = balance.text;
        return reading;
    }
    ctx.balance = service::NumberOf(balance.data("balance"));
    reading.balance = true;
    const service::CallOutcome credit = call.run(service::req::kCredit);
    if (credit.success) {
        ctx.arrears = service::NumberOf(credit.data("arrears"));
        reading.credit = true;
    }
    call.disconnect();
    return reading;
}

}  // namespace

bool QueryBalance(core::ClientContext& ctx, const service::WorkerEnv& env, std::string& message) {
    BalanceReading reading = ReadBalance(ctx, env);
    if (!reading.balance) {
        message = std::move(reading.message);
    }
    return reading.balance;
}

bool RefreshBalance(core::ClientContext& ctx, const service::WorkerEnv& env) {
    const BalanceReading reading = ReadBalance(ctx, env);
    return reading.balance && reading.credit;
}

void RefreshBalanceWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    const bool ok = RefreshBalance(*params.context, env);
    platform::PostMessage(params.window, core::UM_BALANCE_RESULT, ok ? 1 : 0, 0);
}

void RefreshBalanceAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                         platform::WindowId window) {
    service::StartWorker(&RefreshBalanceWorker, window, &ctx, env, {core::UM_BALANCE_RESULT, {}});
}

}  // namespace tvl::billing
