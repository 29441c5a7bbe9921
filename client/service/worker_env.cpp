#include "client/service/worker_env.h"

#include "platform/endpoints.h"

namespace tvl::service {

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

}  // namespace tvl::service
