#include "client/service/worker_env.h"

#include <mutex>

#include "platform/endpoints.h"

namespace tvl::service {
namespace {

std::mutex gEnvMutex;
std::optional<WorkerEnv> gWorkerEnv;

}  // namespace

WorkerEnv DefaultWorkerEnv() {
    const platform::Endpoints& e = platform::CurrentEndpoints();
    WorkerEnv env;
    env.hosts.account = e.accountHost;
    env.hosts.network = e.networkHost;
    env.hosts.billing = e.billingHost;
    env.hosts.analytics = e.analyticsHost;
    env.hosts.config = e.configHost;
    env.probeUrl = e.probeUrl;
    return env;
}

WorkerEnv CurrentWorkerEnv() {
    {
        std::lock_guard lock(gEnvMutex);
        if (gWorkerEnv) {
            return *gWorkerEnv;
        }
    }
    return DefaultWorkerEnv();
}

void SetWorkerEnv(std::optional<WorkerEnv> env) {
    std::lock_guard lock(gEnvMutex);
    gWorkerEnv = std::move(env);
}

}  // namespace tvl::service
