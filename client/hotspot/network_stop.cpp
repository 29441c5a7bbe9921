#include "client/hotspot/network_stop.h"

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/service/answer.h"
#include "client/service/failure_texts.h"
#include "client/service/service_call.h"
#include "client/service/worker_support.h"

namespace tvl::hotspot {
namespace {

using service::req::kGatewayLogout;
using service::req::kStopNetwork;

}  // namespace

bool StopNetwork(core::ClientContext& ctx, std::string& resultText, const service::WorkerEnv& env,
                 const std::optional<core::LoginState>& signAs) {
    resultText.clear();
    service::ServiceCall call(ctx, env);
    if (signAs) {
        call.signAs(*signAs);
    }
    const service::CallOutcome stop = call.run(kStopNetwork);
    if (!stop.reached) {
        resultText = stop.text;
        return false;
    }
    if (stop.status == 403) {
        return true;  // the PC was not on line
    }
    if (stop.status != 200) {
        resultText = stop.text;
        return false;
    }

    // The gateway answers its log-out URL with a bare JSON text, not an HTTP response; a real
    // HTTP answer (or none at all) is a failure without a text.
    const std::string url = service::TextOf(stop.data("url"));
    call.send(kGatewayLogout, call.prepare(kGatewayLogout, service::WithTarget(url)));
    if (call.http().statusCode() != -1) {
        return false;
    }
    const Json::Value answer = service::ParseAnswer(call.http().received());
    const int status = service::StatusOf(answer);
    if (status == 200) {
        return true;
    }
    if (status == 401) {
        resultText =
            service::RefusedText(service::FailureFamily::Network,
                                 service::TextOf(service::Member(answer, "message")), status);
    }
    return false;
}

void StopNetworkWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    std::string text;
    const bool ok = StopNetwork(*params.context, text, env);
    if (params.window != 0) {
        core::PostResult(params.window, core::UM_STOP_RESULT, ok ? 1 : 0, std::move(text));
    }
}

void StopNetworkAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                      platform::WindowId window) {
    service::StartWorker(StopNetworkWorker, window, &ctx, env,
                         service::FailureReplyFor(core::UM_STOP_RESULT, kStopNetwork));
}

void StopNetworkAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                      platform::WindowId window, core::LoginState login) {
    core::StartWorkerJob(
        [context = &ctx, env, window, login = std::move(login)] {
            std::string text;
            const bool ok = StopNetwork(*context, text, env, login);
            if (window != 0) {
                core::PostResult(window, core::UM_STOP_RESULT, ok ? 1 : 0, std::move(text));
            }
        },
        window, service::FailureReplyFor(core::UM_STOP_RESULT, kStopNetwork));
}

}  // namespace tvl::hotspot
