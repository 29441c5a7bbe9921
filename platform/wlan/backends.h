// The back ends behind CreateBackend. Internal.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/wlan/wlan.h"

namespace tvl::platform::wlan {

std::unique_ptr<Backend> CreateSimBackend(std::filesystem::path radioFile);
std::unique_ptr<Backend> CreateNmBackend();

struct NmOptions {
    // The longest any call waits for NetworkManager.
    std::chrono::milliseconds bound{2000};
    // Times the background scan requests; the real clock when null.
    Clock* clock = nullptr;
};
std::unique_ptr<Backend> CreateNmBackend(const NmOptions& options);
// A service that answers but has no adapter; `why` is logged at the first open.
std::unique_ptr<Backend> CreateNoAdapterBackend(std::string why);

}  // namespace tvl::platform::wlan
