// The back ends behind CreateBackend. Internal.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/wlan/wlan.h"

namespace tvl::platform::wlan {

std::unique_ptr<Backend> CreateSimBackend(std::filesystem::path radioFile);
std::unique_ptr<Backend> CreateNmBackend();
// A service that answers but has no adapter; `why` is logged at the first open.
std::unique_ptr<Backend> CreateNoAdapterBackend(std::string why);

}  // namespace tvl::platform::wlan
