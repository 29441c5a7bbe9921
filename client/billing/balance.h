// The account's money: the balance (account host, request 19) and the arrears (billing host,
// request 20). QueryBalance serves the order and deposit workers; RefreshBalanceAsync the
// personal center.
//
// Layers as in client/service/account.h: starter (UI thread), worker routine, synchronous
// operation (any thread; reads and writes the context).
#pragma once

#include <string>

#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::billing {

// Requests 19 and 20 on one connection sequence with one header block. Stores `balance` and,
// when the credit answer is good too, `arrears`. False when the balance request fails: then
// `message` is the platform family's text ("[Tavrin平台服务器]无法连接或连接超时" or
// "Tavrin平台服务器:<message>(<status>)"). A failed credit request changes neither `arrears` nor
// `message`, and the result stays true.
bool QueryBalance(core::ClientContext& ctx, const service::WorkerEnv& env, std::string& message);

// The same two requests without a text: true only when both succeeded. `balance` is stored as
// soon as its answer is good.
bool RefreshBalance(core::ClientContext& ctx, const service::WorkerEnv& env);

// Posts UM_BALANCE_RESULT: wParam 1 when both requests succeeded, else 0; lParam 0.
void RefreshBalanceWorker(core::WorkerParams params, const service::WorkerEnv& env);
void RefreshBalanceAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                         platform::WindowId window);

}  // namespace tvl::billing
