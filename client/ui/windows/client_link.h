// What a window that starts workers gets from the window (or start-up) that opens it, and hands
// on to the windows it opens: the client's one context and the environment its workers run in.
// Both belong to start-up (or a test) and outlive every window; a worker copies the environment
// when it starts, so it may outlive the window that started it.
#pragma once

#include "client/service/worker_env.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::ui {

struct ClientLink {
    core::ClientContext* context = nullptr;
    const service::WorkerEnv* env = nullptr;
};

}  // namespace tvl::ui
