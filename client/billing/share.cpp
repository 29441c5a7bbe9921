#include "client/billing/share.h"

#include "client/billing/current_service.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/service/worker_support.h"
#include "platform/codepage.h"

namespace tvl::billing {

namespace {

constexpr const char* kMobile = "mobile=";

service::CallResult RunShareCall(core::ClientContext& ctx, const service::WorkerEnv& env,
                                 int number, std::string form,
                                 void (*onSuccess)(core::ClientContext&,
                                                   const service::CallOutcome&) = nullptr) {
    service::ServiceCall call(ctx, env);
    const service::CallOutcome out = call.run(number, service::WithForm(std::move(form)));
    call.disconnect();
    if (out.success && onSuccess != nullptr) {
        onSuccess(ctx, out);
    }
    return service::ResultOf(out);
}

}  // namespace

std::optional<std::string> QueryShareInfo(core::ClientContext& ctx, const service::WorkerEnv& env) {
    service::ServiceCall call(ctx, env);
    const service::CallOutcome out = call.run(service::req::kSharePackageInfo);
    std::optional<std::string> text;
    if (out.success) {
        text = platform::Utf8ToAnsi(call.http().responseBody());
    }
    call.disconnect();
    return text;
}

service::CallResult RequestShareCode(core::ClientContext& ctx, const service::WorkerEnv& env) {
    return RunShareCall(ctx, env, service::req::kValidBindShareUser,
                        kMobile + ctx.shareTarget.get(),
                        [](core::ClientContext& c, const service::CallOutcome& out) {
                            c.shareVerifyId = service::TextOf(out.data("id"));
                        });
}

service::CallResult BindShareUser(core::ClientContext& ctx, const service::WorkerEnv& env) {
    return RunShareCall(ctx, env, service::req::kBindShareUser,
                        kMobile + ctx.shareTarget.get() + "&validid=" + ctx.shareVerifyId.get() +
                            "&validcode=" + ctx.shareVerifyCode.get());
}

service::CallResult UnbindShareUser(core::ClientContext& ctx, const service::WorkerEnv& env) {
    return RunShareCall(ctx, env, service::req::kUnbindShareUser,
                        "child_uid=" + ctx.shareTarget.get());
}

void QueryShareInfoWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    std::optional<std::string> text = QueryShareInfo(*params.context, env);
    if (text) {
        core::PostResult(params.window, core::UM_SHARE_INFO_RESULT, 1, std::move(*text));
    } else {
        platform::PostMessage(params.window, core::UM_SHARE_INFO_RESULT, 0, 0);
    }
    std::int64_t endTime = 0;
    const bool found = QueryCurrentService(*params.context, env, endTime);
    PostServicesResult(params.window, found, endTime);
}

void RequestShareCodeWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    service::RunAndPost(&RequestShareCode, params, env, core::UM_SHARE_CODE_RESULT);
}
void BindShareUserWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    service::RunAndPost(&BindShareUser, params, env, core::UM_SHARE_BIND_RESULT);
}
void UnbindShareUserWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    service::RunAndPost(&UnbindShareUser, params, env, core::UM_SHARE_UNBIND_RESULT);
}

void QueryShareInfoAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                         platform::WindowId window) {
    service::StartWorker(&QueryShareInfoWorker, window, &ctx, env,
                         {core::UM_SHARE_INFO_RESULT, {}});
}

void RequestShareCodeAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                           std::string mobile, platform::WindowId window) {
    ctx.shareTarget = std::move(mobile);
    service::StartWorker(
        &RequestShareCodeWorker, window, &ctx, env,
        service::FailureReplyFor(core::UM_SHARE_CODE_RESULT, service::req::kValidBindShareUser));
}

void BindShareUserAsync(core::ClientContext& ctx, const service::WorkerEnv& env, std::string mobile,
                        std::string code, platform::WindowId window) {
    ctx.shareTarget = std::move(mobile);
    ctx.shareVerifyCode = std::move(code);
    service::StartWorker(
        &BindShareUserWorker, window, &ctx, env,
        service::FailureReplyFor(core::UM_SHARE_BIND_RESULT, service::req::kBindShareUser));
}

void UnbindShareUserAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                          std::string childUid, platform::WindowId window) {
    ctx.shareTarget = std::move(childUid);
    service::StartWorker(
        &UnbindShareUserWorker, window, &ctx, env,
        service::FailureReplyFor(core::UM_SHARE_UNBIND_RESULT, service::req::kUnbindShareUser));
}

}  // namespace tvl::billing
