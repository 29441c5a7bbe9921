// The automatic renewal of the current package (request 23): switched to the opposite of the
// context's `autoPay` for the context's `serviceId`.
//
// Layers as in client/service/account.h: starter (UI thread), worker routine, synchronous
// operation (any thread).
#pragma once

#include <cstdint>

#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::billing {

// The results UM_AUTOPAY_RESULT carries in wParam.
inline constexpr std::uintptr_t kAutoPaySwitched = 200;
inline constexpr std::uintptr_t kAutoPayFailed = 500;

// Sends "service_id=<serviceId>&auto_pay=<the opposite of autoPay>" (plain). On HTTP 200 and
// "status" 200 inverts `autoPay` and returns true; otherwise leaves it.
bool ToggleAutoPay(core::ClientContext& ctx, const service::WorkerEnv& env);

// Posts UM_AUTOPAY_RESULT: wParam kAutoPaySwitched or kAutoPayFailed; lParam 0.
void ToggleAutoPayWorker(core::WorkerParams params, const service::WorkerEnv& env);
void ToggleAutoPayAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                        platform::WindowId window);

}  // namespace tvl::billing
