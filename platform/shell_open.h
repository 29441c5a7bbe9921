// Opening a web address in the desktop's browser: xdg-open with the address as its one argument,
// started detached. Only http and https addresses without spaces or control characters are
// opened, so a tag or a file can never hand xdg-open a local file, a "file:" URL or an option.
#pragma once

#include <string_view>

#include "platform/process.h"

namespace tvl::platform {

// True for "http://..." or "https://..." (scheme in any case) with a host and no byte below
// 0x21 or 0x7f.
bool IsWebAddress(std::string_view url);

// Starts `xdg-open URL` (found in PATH). Error EINVAL when the address is refused.
StartResult OpenWebAddress(std::string_view url, const StartOptions& options = {});

}  // namespace tvl::platform
