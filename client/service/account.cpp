#include "client/service/account.h"

#include <utility>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/service/crypto/crypto.h"
#include "client/service/failure_texts.h"
#include "client/service/header_blocks.h"
#include "platform/log.h"

namespace tvl::service {

namespace {

// Builds one form field: Pair("uid", "42") gives "uid=42". Callers put the "&" between fields
// themselves.
std::string Pair(const char* name, const std::string& value) {
    return std::string(name) + "=" + value;
}

}  // namespace

CallResult Login(core::ClientContext& ctx, const WorkerEnv& env) {
    ServiceCall call(ctx, env);
    const std::string plain =
        Pair("name", ctx.userName.get()) + "&" + Pair("password", ctx.password.get()) + "&" +
        Pair("device", std::to_string(ctx.deviceType)) + "&" +
        Pair("nonce", std::to_string(call.nonce())) + "&" + Pair("app", ctx.appId);
    const PreparedRequest login = call.prepare(req::kLogin, WithForm(plain));
    const CallOutcome out = call.send(req::kLogin, login);
    if (!out.success) {
        ctx.session = std::string();
        return {false, out.text};
    }
    core::LoginState state{IntegerOf(out.data("uid")),
                           OpenSealedValue(TextOf(out.data("session")), login.keyText),
                           TextOf(out.data("sid"))};
    if (!FitsHeaderValue(state.sid)) {
        // The sid goes into every signed request's head: one that would add lines is unusable.
        platform::DebugLog("log-in answer unusable: its sid holds a line break");
        ctx.session = std::string();
        return {false, CannotConnectText(CatalogueRequest(req::kLogin).family)};
    }
    ctx.setLogin(std::move(state));
    // The log-in has succeeded; nothing below can undo that.
    CallResult result{true, {}};

    // The network host learns of the log-in from the very same sealed body.
    call.renewNonce();
    PreparedRequest sync = login;
    sync.url = ServiceUrl(env.hosts.network, CatalogueRequest(req::kSyncLogin).path);
    sync.options.extraHeaders = call.headerBlock(HeaderBlock::C);
    sync.options.timeoutMs = CatalogueRequest(req::kSyncLogin).timeoutMs;
    const CallOutcome synced = call.send(req::kSyncLogin, sync);
    if (synced.success && TruthOf(synced.data("showmsg"))) {
        result.text = TextOf(synced.data("msg"));
    }

    platform::DebugLog("开始登录上报.......................");
    const CallOutcome report = call.run(req::kLoginReport);
    platform::DebugLog(report.httpStatus == -1 ? std::string()
                                               : std::string(call.http().responseBody()));
    call.disconnect();
    return result;
}

CallResult RequestSignupCode(core::ClientContext& ctx, const WorkerEnv& env) {
    ServiceCall call(ctx, env);
    const CallOutcome out =
        call.run(req::kSignupCode, WithForm(Pair("mobile", ctx.userName.get()) + "&type=1"));
    if (out.success) {
        ctx.verifyId = TextOf(out.data("id"));
    }
    return ResultOf(out);
}

CallResult Signup(core::ClientContext& ctx, const WorkerEnv& env) {
    ServiceCall call(ctx, env);
    const std::string plain = Pair("password", ctx.password.get()) + "&" +
                              Pair("id", ctx.verifyId.get()) + "&" +
                              Pair("code", ctx.verifyCode.get()) + "&" + Pair("app", ctx.appId);
    return ResultOf(call.run(req::kSignup, WithForm(plain)));
}

CallResult RequestResetCode(core::ClientContext& ctx, const WorkerEnv& env) {
    ServiceCall call(ctx, env);
    const CallOutcome out =
        call.run(req::kResetCode, WithForm(Pair("mobile", ctx.userName.get()) + "&type=2"));
    if (out.success) {
        ctx.verifyId = TextOf(out.data("id"));
        ctx.uid = IntegerOf(out.data("uid"));
    }
    return ResultOf(out);
}

CallResult ResetPassword(core::ClientContext& ctx, const WorkerEnv& env) {
    ServiceCall call(ctx, env);
    const std::string plain =
        Pair("password", ctx.password.get()) + "&" + Pair("id", ctx.verifyId.get()) + "&" +
        Pair("code", ctx.verifyCode.get()) + "&" + Pair("uid", std::to_string(ctx.uid.get()));
    return ResultOf(call.run(req::kReset, WithForm(plain)));
}

CallResult ChangePassword(core::ClientContext& ctx, const WorkerEnv& env) {
    ServiceCall call(ctx, env);
    const std::string newPassword = ctx.newPassword.get();
    const std::string plain =
        Pair("password", ctx.oldPassword.get()) + "&" + Pair("n", newPassword);
    const CallOutcome out = call.run(req::kChangePassword, WithForm(plain));
    if (out.success) {
        ctx.password = newPassword;
    }
    return ResultOf(out);
}

bool CheckOnline(core::ClientContext& ctx, const WorkerEnv& env) {
    if (ctx.session.get().empty() || ctx.sid.get().empty()) {
        return false;
    }
    ServiceCall call(ctx, env);
    const CallOutcome out = call.run(req::kOnlineCheck);
    call.disconnect();
    return out.reached && out.status == 401;
}

void LoginWorker(core::WorkerParams params, const WorkerEnv& env) {
    RunAndPost(&Login, params, env, core::UM_LOGIN_RESULT);
}
void RequestSignupCodeWorker(core::WorkerParams params, const WorkerEnv& env) {
    RunAndPost(&RequestSignupCode, params, env, core::UM_REGISTER_CODE_RESULT);
}
void SignupWorker(core::WorkerParams params, const WorkerEnv& env) {
    RunAndPost(&Signup, params, env, core::UM_SIGNUP_RESULT);
}
void RequestResetCodeWorker(core::WorkerParams params, const WorkerEnv& env) {
    RunAndPost(&RequestResetCode, params, env, core::UM_RESET_CODE_RESULT);
}
void ResetPasswordWorker(core::WorkerParams params, const WorkerEnv& env) {
    RunAndPost(&ResetPassword, params, env, core::UM_RESET_RESULT);
}
void ChangePasswordWorker(core::WorkerParams params, const WorkerEnv& env) {
    RunAndPost(&ChangePassword, params, env, core::UM_PASSWORD_RESULT);
}
void CheckOnlineWorker(core::WorkerParams params, const WorkerEnv& env) {
    if (CheckOnline(*params.context, env)) {
        platform::PostMessage(params.window, core::UM_SIGNED_IN_ELSEWHERE, 0, 0);
    }
}

void LoginAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                std::string password, platform::WindowId window) {
    ctx.userName = std::move(userName);
    ctx.password = std::move(password);
    StartWorker(&LoginWorker, window, &ctx, env,
                FailureReplyFor(core::UM_LOGIN_RESULT, req::kLogin));
}

void RequestSignupCodeAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                            platform::WindowId window) {
    ctx.userName = std::move(userName);
    StartWorker(&RequestSignupCodeWorker, window, &ctx, env,
                FailureReplyFor(core::UM_REGISTER_CODE_RESULT, req::kSignupCode));
}

void SignupAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                 std::string password, std::string verifyCode, platform::WindowId window) {
    ctx.userName = std::move(userName);
    ctx.password = std::move(password);
    ctx.verifyCode = std::move(verifyCode);
    StartWorker(&SignupWorker, window, &ctx, env,
                FailureReplyFor(core::UM_SIGNUP_RESULT, req::kSignup));
}

void RequestResetCodeAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                           platform::WindowId window) {
    ctx.userName = std::move(userName);
    StartWorker(&RequestResetCodeWorker, window, &ctx, env,
                FailureReplyFor(core::UM_RESET_CODE_RESULT, req::kResetCode));
}

void ResetPasswordAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                        std::string newPassword, std::string verifyCode,
                        platform::WindowId window) {
    ctx.userName = std::move(userName);
    ctx.password = std::move(newPassword);
    ctx.verifyCode = std::move(verifyCode);
    StartWorker(&ResetPasswordWorker, window, &ctx, env,
                FailureReplyFor(core::UM_RESET_RESULT, req::kReset));
}

void ChangePasswordAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string oldPassword,
                         std::string newPassword, platform::WindowId window) {
    ctx.oldPassword = std::move(oldPassword);
    ctx.newPassword = std::move(newPassword);
    StartWorker(&ChangePasswordWorker, window, &ctx, env,
                FailureReplyFor(core::UM_PASSWORD_RESULT, req::kChangePassword));
}

void CheckOnlineAsync(core::ClientContext& ctx, const WorkerEnv& env, platform::WindowId window) {
    StartWorker(&CheckOnlineWorker, window, &ctx, env);
}

}  // namespace tvl::service
