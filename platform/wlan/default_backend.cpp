#include "platform/endpoints.h"
#include "platform/wlan/wlan.h"

namespace tvl::platform::wlan {

Backend& DefaultBackend() {
    // Built once; the back end lives until exit so no caller outlives it.
    static Backend* const backend = CreateBackend(CurrentEndpoints().wlanBackend).release();
    return *backend;
}

}  // namespace tvl::platform::wlan
