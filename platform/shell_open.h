// Opening a web address in the desktop's browser: xdg-open with the address as its one argument,
// started detached. Only http and https addresses without spaces or control characters are
// opened, so a tag or a file can never hand xdg-open a local file, a "file:" URL or an option.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace tvl::platform {

// True for "http://..." or "https://..." (scheme in any case) with a host and no byte below
// 0x21 or 0x7f.
bool IsWebAddress(std::string_view url);

// Starts `xdg-open URL` (found in PATH). Error EINVAL when the address is refused. A refused
// address and a missing xdg-open are one debug-log line each.
StartResult OpenWebAddress(std::string_view url, const StartOptions& options = {});

// `site`'s scheme and host (with its port, if any) followed by `path`: ("http://h:81/x", "/a")
// gives "http://h:81/a". Empty when `site` is not a web address.
std::string SiteAddress(std::string_view site, std::string_view path);

// The client's windows open addresses through here: OpenWebAddress unless a test put an opener
// of its own in its place (SetUrlOpener; an empty function restores the default). True when
// the opener accepted the address.
using UrlOpener = std::function<bool(std::string_view url)>;
bool OpenUrl(std::string_view url);
void SetUrlOpener(UrlOpener opener);

}  // namespace tvl::platform
