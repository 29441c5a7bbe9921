#include "client/billing/current_service.h"

#include "client/billing/answer_values.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"

namespace tvl::billing {

std::int64_t DaysLeft(std::int64_t endTime, std::int64_t now) {
    // In 128 bits: an end time the service chose near the ends of the 64-bit range must not wrap
    // round to a far future. The day count always fits 64 bits again.
    const __int128 seconds = static_cast<__int128>(endTime) - now;
    return static_cast<std::int64_t>(seconds / 3600 / 24);
}

CurrentPackage FindCurrentPackage(const Json::Value& data, std::int64_t now) {
    CurrentPackage package;
    for (const Json::Value* element : ElementsOf(service::Member(data, "allServices"))) {
        const Json::Value& info = service::Member(*element, "serviceInfo");
        if (info.isNull() ||
            service::IntegerOf(service::Member(info, "appProductType")) != kNetworkProductType) {
            continue;
        }
        // `endTime` holds the day count until the element is accepted, and a rejected element
        // leaves its count behind. With ends 72 hours and then 24 hours in the past, and no match
        // after them, the caller gets -1.
        const std::int64_t end = WholeOf(service::Member(*element, "endTime"));
        package.endTime = DaysLeft(end, now);
        if (package.endTime <= 0) {
            continue;
        }
        package.found = true;
        package.endTime = end;
        package.serviceId = service::IntegerOf(service::Member(*element, "serviceId"));
        package.autoPay = service::TruthOf(service::Member(*element, "autoPay"));
        package.name = service::TextOf(service::Member(info, "name"));
        // List order decides: a later package is ignored even if it ends later.
        break;
    }
    return package;
}

bool QueryCurrentService(core::ClientContext& ctx, const service::WorkerEnv& env,
                         std::int64_t& endTime) {
    endTime = 0;
    service::ServiceCall call(ctx, env);
    const service::CallOutcome out = call.run(service::req::kUserServices);
    call.disconnect();
    const Json::Value& data = service::Member(out.answer, "data");
    if (!out.success || data.isNull()) {
        return false;
    }
    const CurrentPackage package = FindCurrentPackage(data, env.clock->unixSeconds());
    endTime = package.endTime;
    if (package.found) {
        ctx.serviceId = package.serviceId;
        ctx.autoPay = package.autoPay;
        ctx.hasService = true;
        ctx.serviceName = package.name;
    }
    return package.found;
}

bool PostServicesResult(platform::WindowId window, bool found, std::int64_t endTime) {
    // lParam is an end time or a day count, and only wParam tells which.
    return platform::PostMessage(window, core::UM_SERVICES_RESULT, found ? 1 : 0,
                                 static_cast<std::intptr_t>(endTime));
}

void RefreshServiceAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                         platform::WindowId window, platform::WindowId owner) {
    core::StartWorkerJob(
        [context = &ctx, env, window, owner] {
            std::int64_t endTime = 0;
            const bool found = QueryCurrentService(*context, env, endTime);
            PostServicesResult(window, found, endTime);
            PostServicesResult(owner, found, endTime);
        },
        window, {core::UM_SERVICES_RESULT, {}});
}

}  // namespace tvl::billing
