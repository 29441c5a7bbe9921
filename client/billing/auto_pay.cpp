#include "client/billing/auto_pay.h"

#include <string>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/service/worker_support.h"

namespace tvl::billing {

bool ToggleAutoPay(core::ClientContext& ctx, const service::WorkerEnv& env) {
    const bool wanted = !ctx.autoPay.get();
    service::ServiceCall call(ctx, env);
    const service::CallOutcome out =
        call.run(service::req::kServiceChange,
                 service::WithForm("service_id=" + std::to_string(ctx.serviceId.get()) +
                                   "&auto_pay=" + (wanted ? "true" : "false")));
    call.disconnect();
    if (out.success) {
        ctx.autoPay = wanted;
    }
    return out.success;
}

void ToggleAutoPayWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    const bool ok = ToggleAutoPay(*params.context, env);
    platform::PostMessage(params.window, core::UM_AUTOPAY_RESULT,
                          ok ? kAutoPaySwitched : kAutoPayFailed, 0);
}

void ToggleAutoPayAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                        platform::WindowId window) {
    service::StartWorker(&ToggleAutoPayWorker, window, &ctx, env, {core::UM_AUTOPAY_RESULT, {}});
}

}  // namespace tvl::billing
