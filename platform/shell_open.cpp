#include "platform/shell_open.h"

#include <strings.h>

#include <cerrno>
#include <string>

namespace tvl::platform {

bool IsWebAddress(std::string_view url) {
    std::size_t rest = 0;
    if (url.size() > 7 && ::strncasecmp(url.data(), "http://", 7) == 0) {
        rest = 7;
    } else if (url.size() > 8 && ::strncasecmp(url.data(), "https://", 8) == 0) {
        rest = 8;
    } else {
        return false;
    }
    if (url[rest] == '/' || url[rest] == '?' || url[rest] == '#') {
        return false;  // no host
    }
    for (unsigned char c : url) {
        if (c < 0x21 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

StartResult OpenWebAddress(std::string_view url, const StartOptions& options) {
    if (!IsWebAddress(url)) {
        StartResult refused;
        refused.error = EINVAL;
        return refused;
    }
    return StartProgram("xdg-open", {std::string(url)}, options);
}

}  // namespace tvl::platform
