// The two background jobs of the main window's start: the node configuration, which learns the
// proxy node every later request names in "X-Proxy-Node", and the start-up report to the
// analytics host. Neither reports to a window; failures are silent.
//
// Layers as in account.h: starter (UI thread), worker routine, synchronous operation.
#pragma once

#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "client/service/worker_support.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::service {

// Requests 10 and 11: asks the configuration host for the node servers, then each listed server
// in order until one answers "status" 0; its "proxy_node" goes into `proxyNode` and the key
// "proxynode" of the user settings file. Returns true when a node was stored; on any failure
// `proxyNode` and the file stay as they were.
bool RefreshProxyNode(core::ClientContext& ctx, const WorkerEnv& env);

// Request 12: reads "firstrun" (default 1) from the user settings file, writes 0 at once when it
// was greater than 0, and reports the start with isFirst 1 or 0. Returns the isFirst value sent.
int ReportAppStart(core::ClientContext& ctx, const WorkerEnv& env);

void RefreshProxyNodeWorker(core::WorkerParams params, const WorkerEnv& env);
void ReportAppStartWorker(core::WorkerParams params, const WorkerEnv& env);

// Start the detached workers; the window is carried along but nothing is posted.
void RefreshProxyNodeAsync(core::ClientContext& ctx, const WorkerEnv& env,
                           platform::WindowId window);
void ReportAppStartAsync(core::ClientContext& ctx, const WorkerEnv& env, platform::WindowId window);

}  // namespace tvl::service
