#include "client/service/worker_support.h"

#include <utility>

#include "client/core/messages.h"
#include "client/service/failure_texts.h"

namespace tvl::service {

CallResult ResultOf(const CallOutcome& out) {
    return {out.success, out.success ? "" : out.text};
}

core::FailureReply FailureReplyFor(std::uint32_t message, int number) {
    return {message, CannotConnectText(CatalogueRequest(number).family)};
}

bool PostCallResult(platform::WindowId window, std::uint32_t message, const CallResult& result) {
    return core::PostResult(window, message, result.ok ? 1 : 0, result.text);
}

void StartWorker(EnvRoutine routine, platform::WindowId window, core::ClientContext* context,
                 const WorkerEnv& env) {
    core::StartWorkerJob(
        [routine, params = core::WorkerParams{window, context}, env] { routine(params, env); });
}

void StartWorker(EnvRoutine routine, platform::WindowId window, core::ClientContext* context,
                 const WorkerEnv& env, core::FailureReply onFailure) {
    core::StartWorkerJob(
        [routine, params = core::WorkerParams{window, context}, env] { routine(params, env); },
        window, std::move(onFailure));
}

void RunAndPost(Operation op, core::WorkerParams params, const WorkerEnv& env,
                std::uint32_t message) {
    const CallResult result = op(*params.context, env);
    PostCallResult(params.window, message, result);
}

}  // namespace tvl::service
