// Operations on the subscriber's account: log-in, registration and password reset with SMS
// codes, password change, and the hourly online check.
//
// Each operation comes in three layers:
//   - the starter (LoginAsync ...), called on the UI thread with the environment its caller was
//     handed: stores its inputs in the context and starts a detached worker that reports to
//     `window`, with its own copy of the environment;
//   - the worker routine (LoginWorker ...), for service::StartWorker: runs the operation in that
//     environment and posts its one message (UM_* with flag and text);
//   - the operation itself (Login ...), synchronous, on the calling thread, reading its inputs
//     from the context and writing its results there before returning.
// The registration and password-reset windows start LoginWorker directly for the main window
// once the number and password are in the context.
#pragma once

#include <string>

#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "client/service/worker_support.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::service {

// Requests 6, 7 and 8. On success `uid`, `session` (decrypted with the one-time key of request
// 6) and `sid` are set; the text is the service's notice from the sync answer when it asks for
// one ("showmsg"), else empty. On failure `session` is emptied.
CallResult Login(core::ClientContext& ctx, const WorkerEnv& env);
// Request 1 (block A): "data"."id" into `verifyId`.
CallResult RequestSignupCode(core::ClientContext& ctx, const WorkerEnv& env);
// Request 3 (block A, sealed): registers `userName` with `password`, `verifyId`, `verifyCode`.
CallResult Signup(core::ClientContext& ctx, const WorkerEnv& env);
// Request 2: "data"."id" into `verifyId`, "data"."uid" into `uid`.
CallResult RequestResetCode(core::ClientContext& ctx, const WorkerEnv& env);
// Request 4 (sealed): sets `password` as the new password, with `verifyId`, `verifyCode`, `uid`.
CallResult ResetPassword(core::ClientContext& ctx, const WorkerEnv& env);
// Request 5 (signed, sealed): on success copies `newPassword` into `password`.
CallResult ChangePassword(core::ClientContext& ctx, const WorkerEnv& env);
// Request 9: true when the service answers "status" 401 (signed in elsewhere). Sends nothing and
// returns false when `session` or `sid` is empty.
bool CheckOnline(core::ClientContext& ctx, const WorkerEnv& env);

// Worker routines: UM_LOGIN_RESULT, UM_REGISTER_CODE_RESULT, UM_SIGNUP_RESULT,
// UM_RESET_CODE_RESULT, UM_RESET_RESULT, UM_PASSWORD_RESULT; the online check posts
// UM_SIGNED_IN_ELSEWHERE (0, 0) only when CheckOnline is true.
void LoginWorker(core::WorkerParams params, const WorkerEnv& env);
void RequestSignupCodeWorker(core::WorkerParams params, const WorkerEnv& env);
void SignupWorker(core::WorkerParams params, const WorkerEnv& env);
void RequestResetCodeWorker(core::WorkerParams params, const WorkerEnv& env);
void ResetPasswordWorker(core::WorkerParams params, const WorkerEnv& env);
void ChangePasswordWorker(core::WorkerParams params, const WorkerEnv& env);
void CheckOnlineWorker(core::WorkerParams params, const WorkerEnv& env);

// Starters (UI thread): store the inputs, start the worker, return at once.
void LoginAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                std::string password, platform::WindowId window);
void RequestSignupCodeAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                            platform::WindowId window);
void SignupAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                 std::string password, std::string verifyCode, platform::WindowId window);
void RequestResetCodeAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                           platform::WindowId window);
void ResetPasswordAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string userName,
                        std::string newPassword, std::string verifyCode, platform::WindowId window);
void ChangePasswordAsync(core::ClientContext& ctx, const WorkerEnv& env, std::string oldPassword,
                         std::string newPassword, platform::WindowId window);
void CheckOnlineAsync(core::ClientContext& ctx, const WorkerEnv& env, platform::WindowId window);

}  // namespace tvl::service
