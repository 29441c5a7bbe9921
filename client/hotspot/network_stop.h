// Stopping the network: tells the service that the PC leaves, then calls the gateway log-out
// URL the service hands back. StopNetwork blocks its calling (worker) thread; StopNetworkAsync
// runs on the UI thread and returns at once.
#pragma once

#include <optional>
#include <string>

#include "client/core/client_context.h"
#include "client/core/worker.h"
#include "client/service/worker_env.h"
#include "platform/message_queue.h"

namespace tvl::hotspot {

// True when the PC is logged out at the gateway, or the service says it was not on line
// (status 403); `resultText` is then empty. On failure it holds the network family's text, or is
// empty when the gateway's log-out URL is missing or the gateway refuses without a 401.
// `signAs`, when given, signs the stop with that log-in instead of the context's.
bool StopNetwork(core::ClientContext& ctx, std::string& resultText, const service::WorkerEnv& env,
                 const std::optional<core::LoginState>& signAs = std::nullopt);

// Worker routine: runs StopNetwork and posts UM_STOP_RESULT to the window, if any.
void StopNetworkWorker(core::WorkerParams params, const service::WorkerEnv& env);

// Starts the stop on a detached worker. With no window (0) the result is dropped.
void StopNetworkAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                      platform::WindowId window = 0);
// The same, signed with `login`: a copy taken before the caller cleared the context's log-in (a
// change of user), so the stop still names the session that is on line.
void StopNetworkAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                      platform::WindowId window, core::LoginState login);

}  // namespace tvl::hotspot
