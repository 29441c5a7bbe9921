// What the service workers share: the result a worker posts and the routine that runs one
// operation and posts it. Used by the account, hotspot and billing workers.
#pragma once

#include <cstdint>
#include <string>

#include "client/core/worker.h"
#include "client/service/service_call.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::service {

// A worker's result: the flag (wParam: 1 success, 0 failure) and the text (lParam's holder).
struct CallResult {
    bool ok = false;
    std::string text;
};

// The result of a single-request operation: the outcome's success and, on failure, its text.
CallResult ResultOf(const CallOutcome& out);

// An operation in the shape of the account calls: runs synchronously on the calling thread with
// the given environment, reads and writes the context.
using Operation = CallResult (*)(core::ClientContext& ctx, const WorkerEnv& env);

// What a worker's window hears when the worker ends without reporting (see core::StartWorker):
// `message` with the cannot-connect text of request `number`'s family.
core::FailureReply FailureReplyFor(std::uint32_t message, int number);

// Posts `message` to `window` with the result's flag and a text holder. False when the window is
// gone (the text is freed).
bool PostCallResult(platform::WindowId window, std::uint32_t message, const CallResult& result);

// The body of a worker routine: runs `op` on the worker's context with CurrentWorkerEnv() and
// posts its result as `message`.
void RunAndPost(Operation op, core::WorkerParams params, std::uint32_t message);

}  // namespace tvl::service
