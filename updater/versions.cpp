#include "updater/versions.h"

#include <vector>

namespace tvl::updater {
namespace {

// The parts of a dotted number, or nullopt when `text` is not one.
std::optional<std::vector<std::string_view>> DottedNumber(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos ||
            parts.size() == 4) {
            return std::nullopt;
        }
        parts.push_back(part);
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

// Digits without leading zeros compare by length, then as text: no overflow for any length.
int CompareNumber(std::string_view a, std::string_view b) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

bool VersionBelow(std::string_view recorded, std::string_view server) {
    auto a = DottedNumber(recorded);
    auto b = DottedNumber(server);
    if (!a || !b) {
        return recorded.compare(server) < 0;  // unsigned bytes, as the original's text compare
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view x = i < a->size() ? (*a)[i] : "0";
        const std::string_view y = i < b->size() ? (*b)[i] : "0";
        if (int c = CompareNumber(x, y); c != 0) {
            return c < 0;
        }
    }
    return false;
}

std::optional<VersionAnswer> ParseVersionAnswer(std::string_view answer) {
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t bar = answer.find('|');
        if (std::string_view part = answer.substr(0, bar); !part.empty()) {
            parts.emplace_back(part);
        }
        if (bar == std::string_view::npos) {
            break;
        }
        answer.remove_prefix(bar + 1);
    }
    if (parts.size() != 3) {
        return std::nullopt;
    }
    return VersionAnswer{parts[0], parts[1], parts[2]};
}

}  // namespace tvl::updater
