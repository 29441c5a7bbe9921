// Shared sub-accounts on the network host: the share info (request 29), the SMS code for the
// mobile number to bind (31), the bind with that code (30) and the unbind (32). The personal
// center renders the share info with RenderShareView (share_view.h).
//
// Layers as in client/service/account.h: starter (UI thread), worker routine, synchronous
// operation (any thread; reads and writes the context).
#pragma once

#include <optional>
#include <string>

#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "client/service/worker_support.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::billing {

// Request 29 (POST without a body): the whole answer text in the ANSI code page when the HTTP
// status and "status" are 200; nothing otherwise.
std::optional<std::string> QueryShareInfo(core::ClientContext& ctx, const service::WorkerEnv& env);

// Request 31, "mobile=<shareTarget>": on success "data"."id" goes into `shareVerifyId`.
service::CallResult RequestShareCode(core::ClientContext& ctx, const service::WorkerEnv& env);
// Request 30, "mobile=<shareTarget>&validid=<shareVerifyId>&validcode=<shareVerifyCode>".
service::CallResult BindShareUser(core::ClientContext& ctx, const service::WorkerEnv& env);
// Request 32, "child_uid=<shareTarget>".
service::CallResult UnbindShareUser(core::ClientContext& ctx, const service::WorkerEnv& env);
// Values go into the bodies as they stand; failures carry the network family's texts.

// Posts UM_SHARE_INFO_RESULT (wParam 1 and the answer text as the message's text payload, or
// wParam 0 without one), then UM_SERVICES_RESULT from QueryCurrentService, both to the window.
void QueryShareInfoWorker(core::WorkerParams params, const service::WorkerEnv& env);
// Post UM_SHARE_CODE_RESULT, UM_SHARE_BIND_RESULT, UM_SHARE_UNBIND_RESULT with flag and text.
void RequestShareCodeWorker(core::WorkerParams params, const service::WorkerEnv& env);
void BindShareUserWorker(core::WorkerParams params, const service::WorkerEnv& env);
void UnbindShareUserWorker(core::WorkerParams params, const service::WorkerEnv& env);

// Starters (UI thread): store the inputs, start the worker, return at once.
void QueryShareInfoAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                         platform::WindowId window);
void RequestShareCodeAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                           std::string mobile, platform::WindowId window);
void BindShareUserAsync(core::ClientContext& ctx, const service::WorkerEnv& env, std::string mobile,
                        std::string code, platform::WindowId window);
// `childUid` is the user id as text: a sub-account's in the main account's view, the account's
// own in a sub-account's view (it leaves its main account).
void UnbindShareUserAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                          std::string childUid, platform::WindowId window);

}  // namespace tvl::billing
