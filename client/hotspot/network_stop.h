// Stopping the network: tells the service that the PC leaves, then calls the gateway log-out
// URL the service hands back. StopNetwork blocks its calling (worker) thread; StopNetworkAsync
// runs on the UI thread and returns at once.
#pragma once

#include <string>

#include "client/core/worker.h"
#include "client/service/worker_env.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::hotspot {

// True when the PC is logged out at the gateway, or the service says it was not on line
// (status 403); `resultText` is then empty. On failure it holds the network family's text, or is
// empty when the gateway's log-out URL is missing or the gateway refuses without a 401.
bool StopNetwork(core::ClientContext& ctx, std::string& resultText,
                 const service::WorkerEnv& env = service::CurrentWorkerEnv());

// Worker routine: runs StopNetwork and posts UM_STOP_RESULT to the window, if any.
void StopNetworkWorker(core::WorkerParams params);

// Starts the stop on a detached worker. With no window (0) the result is dropped.
void StopNetworkAsync(core::ClientContext& ctx, platform::WindowId window = 0);

}  // namespace tvl::hotspot
