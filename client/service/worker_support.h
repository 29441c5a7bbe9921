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

// A worker routine that runs in the environment its starter was given.
using EnvRoutine = void (*)(core::WorkerParams params, const WorkerEnv& env);

// core::StartWorker for a routine that needs the environment. The worker takes its own copy of
// `env`: it may outlive the caller's (what the copy points at is the process's and outlives it).
void StartWorker(EnvRoutine routine, platform::WindowId window, core::ClientContext* context,
                 const WorkerEnv& env);
// The same for a routine that reports to its window (`onFailure` when it does not finish).
void StartWorker(EnvRoutine routine, platform::WindowId window, core::ClientContext* context,
                 const WorkerEnv& env, core::FailureReply onFailure);

// The body of a worker routine: runs `op` on the worker's context with `env` and posts its
// result as `message`.
void RunAndPost(Operation op, core::WorkerParams params, const WorkerEnv& env,
                std::uint32_t message);

}  // namespace tvl::service
