// NetworkManager back end. Not built yet: it answers like a PC without a wireless adapter, so the
// client shows an empty list. A D-Bus implementation replaces this file without touching callers.
#include "platform/wlan/backends.h"

namespace tvl::platform::wlan {

std::unique_ptr<Backend> CreateNmBackend() {
    return CreateNoAdapterBackend(
        "wlan nm: the NetworkManager back end is not available in this build; "
        "no wireless adapter (use wlanBackend=sim:PATH for the simulator)");
}

}  // namespace tvl::platform::wlan
