// Recharging the balance with a prepaid card: the deposit worker sends the card's secret code
// sealed to the account host (request 27), settles any arrears (request 28, answer ignored),
// refreshes the balance and posts UM_DEPOSIT_RESULT.
//
// Layers as in client/service/account.h: starter (UI thread), worker routine, synchronous
// operation (any thread).
#pragma once

#include <string>
#include <string_view>

#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "client/service/worker_support.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::billing {

// "amount=0.00&way=2&extra=<Base64 of "key=" + code>": the client always sends a zero amount;
// the card decides the value.
std::string DepositPlaintext(std::string_view code);

// Request 27 with `depositParam`; on success request 28 (body "0") and QueryBalance, whose
// failure text becomes the result's text while the result stays a success. On failure the
// platform family's text and no settlement.
service::CallResult Deposit(core::ClientContext& ctx, const service::WorkerEnv& env);

// Posts UM_DEPOSIT_RESULT with the result's flag and text.
void DepositWorker(core::WorkerParams params, const service::WorkerEnv& env);
// UI thread: stores `code` (14 or 20 digits, checked by the window) in `depositParam` and starts
// the worker.
void DepositAsync(core::ClientContext& ctx, const service::WorkerEnv& env, std::string code,
                  platform::WindowId window);

}  // namespace tvl::billing
