/*
 * Supplies the hotspot settings that callers receive as their own copy: an override when one is
 * set, else defaults assembled afresh on each call.
 */
#include "client/hotspot/hotspot_env.h"

#include <mutex>

#include "platform/endpoints.h"

namespace tvl::hotspot {
namespace {

std::mutex gEnvMutex;
std::optional<HotspotEnv> gWorkerEnv;

}  // namespace

HotspotEnv DefaultHotspotEnv() {
    HotspotEnv env;
    env.service = service::CurrentServiceEnv();
    env.probeUrl = platform::CurrentEndpoints().probeUrl;
    return env;
}

HotspotEnv CurrentHotspotEnv() {
    {
        // The lock ends with this block, so the defaults are gathered without holding gEnvMutex.
        std::lock_guard lock(gEnvMutex);
        if (gWorkerEnv) {
            return *gWorkerEnv;
        }
    }
    return DefaultHotspotEnv();
}

void SetWorkerHotspotEnv(std::optional<HotspotEnv> env) {
    std::lock_guard lock(gEnvMutex);
    gWorkerEnv = std::move(env);
}

}  // namespace tvl::hotspot
