/*
 * Checks web addresses, builds them from a site and a path, and hands them to xdg-open. OpenUrl
 * goes through a replaceable opener guarded by a mutex and falls back to OpenWebAddress, which
 * does the checking; an opener set by SetUrlOpener gets the address unchecked.
 */
#include "platform/shell_open.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/log.h"

namespace tvl::platform {

bool IsWebAddress(std::string_view url) {
    std::size_t rest = 0;
    // The view need not end in a NUL, so the size test keeps the comparison inside it and also
    // guarantees that url[rest] exists.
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
        DebugLog("open web address: refused (not an http or https address)");
        StartResult refused;
        refused.error = EINVAL;
        return refused;
    }
    StartResult started = StartProgram("xdg-open", {std::string(url)}, options);
    if (!started) {
        DebugLogF("open web address: xdg-open could not be started (%s)",
                  std::strerror(started.error));
    }
    return started;
}

std::string SiteAddress(std::string_view site, std::string_view path) {
    if (!IsWebAddress(site)) {
        return {};
    }
    const std::size_t hostStart = site.find("://") + 3;
    const std::size_t hostEnd = site.find_first_of("/?#", hostStart);
    return std::string(site.substr(0, hostEnd)) + std::string(path);
}

namespace {

std::mutex openerMutex;
UrlOpener& Opener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

bool OpenUrl(std::string_view url) {
    UrlOpener opener;
    {
        // The opener is copied under the lock and called after its release, so it may itself call
        // SetUrlOpener without a deadlock.
        std::lock_guard lock(openerMutex);
        opener = Opener();
    }
    if (opener) {
        return opener(url);
    }
    return static_cast<bool>(OpenWebAddress(url));
}

void SetUrlOpener(UrlOpener opener) {
    std::lock_guard lock(openerMutex);
    Opener() = std::move(opener);
}

}  // namespace tvl::platform
