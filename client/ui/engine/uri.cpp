/*
 * Turns a reference and the path of the resource holding it into a pack path. `ResolveUri` first
 * sorts out references that do not name a pack path, then joins the rest to the base's folder and
 * has `RemoveDotSegments` normalise the result.
 */
#include "client/ui/engine/uri.h"

#include <vector>

#include "client/ui/pack/text_util.h"

namespace tvl::ui {
namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Dot-segment removal (RFC 3986 section 5.2.4) on a path without a leading "/". Empty segments
// collapse: no pack name is empty.
std::string RemoveDotSegments(std::string_view path) {
    std::vector<std::string_view> out;
    bool endsInFolder = false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = path.size();
        }
        const std::string_view segment = path.substr(start, end - start);
        // A ".." at the top has nothing to remove and is dropped, so "../a.png" gives "a.png" and
        // no result climbs above the pack.
        if (segment == "..") {
            if (!out.empty()) {
                out.pop_back();
            }
            endsInFolder = true;
        } else if (segment == "." || segment.empty()) {
            endsInFolder = true;
        } else {
            out.push_back(segment);
            endsInFolder = false;
        }
        if (last) {
            break;
        }
        start = end + 1;
    }
    std::string result;
    for (std::string_view segment : out) {
        if (!result.empty()) {
            result += '/';
        }
        result += segment;
    }
    // A path ending in a dot segment or a slash names a folder and keeps its slash: "a/b/.." gives
    // "a/".
    if (endsInFolder && !result.empty()) {
        result += '/';
    }
    return result;
}

}  // namespace

// The colon must come before any character a scheme cannot hold: "http:x" has a scheme, "a/b:c"
// does not.
bool HasUriScheme(std::string_view reference) {
    if (reference.empty() || !IsAlpha(reference.front())) {
        return false;
    }
    for (char c : reference) {
        if (c == ':') {
            return true;
        }
        if (!(IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
            return false;
        }
    }
    return false;
}

std::string ResolveUri(std::string_view base, std::string_view reference) {
    reference = TrimAsciiSpace(reference);
    if (HasUriScheme(reference)) {
        return EqualsIgnoreCase(reference.substr(0, 5), "data:") ? std::string()
                                                                 : std::string(reference);
    }
    // Must precede the test for a single leading "/", which would take the host for a folder of
    // the pack.
    if (reference.substr(0, 2) == "//") {
        return std::string(reference);
    }
    if (HasUriScheme(base)) {
        return {};  // only the pack's own resources resolve here
    }
    const std::size_t cut = reference.find_first_of("?#");
    if (cut != std::string_view::npos) {
        reference = reference.substr(0, cut);
    }
    if (reference.empty()) {
        return {};
    }
    std::string merged;
    if (reference.front() == '/') {
        merged = reference.substr(1);
    } else {
        // Keeps the base up to its last slash: "css/main.css" with "../img/a.png" merges to
        // "css/../img/a.png" and resolves to "img/a.png".
        const std::size_t slash = base.rfind('/');
        if (slash != std::string_view::npos) {
            merged = base.substr(0, slash + 1);
        }
        merged += reference;
    }
    return RemoveDotSegments(merged);
}

}  // namespace tvl::ui
