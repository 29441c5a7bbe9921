#include "updater/server_list.h"

#include <random>

namespace tvl::updater {

std::optional<std::vector<std::string>> ParseServerList(std::string_view answer) {
    if (answer == "no") {
        return std::nullopt;
    }
    // Trim as the original's Trim: every byte up to the blank counts as blank.
    while (!answer.empty() && static_cast<unsigned char>(answer.front()) <= ' ') {
        answer.remove_prefix(1);
    }
    while (!answer.empty() && static_cast<unsigned char>(answer.back()) <= ' ') {
        answer.remove_suffix(1);
    }
    std::vector<std::string> lines;
    while (!answer.empty()) {
        const std::size_t end = answer.find_first_of("\r\n");
        lines.emplace_back(answer.substr(0, end));
        if (lines.size() > kMaxServers) {
            return std::nullopt;
        }
        if (end == std::string_view::npos) {
            break;
        }
        const bool crlf = answer[end] == '\r' && end + 1 < answer.size() && answer[end + 1] == '\n';
        answer.remove_prefix(end + (crlf ? 2 : 1));
    }
    if (lines.empty()) {
        return std::nullopt;
    }
    return lines;
}

bool IsServerHost(std::string_view line) {
    const std::size_t colon = line.find(':');
    const std::string_view host = line.substr(0, colon);
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') {
        return false;
    }
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::string_view port = line.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos) {
        return false;
    }
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

RandomIndex SystemRandom() {
    return [](std::size_t bound) {
        static thread_local std::mt19937_64 engine{std::random_device{}()};
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine);
    };
}

std::vector<std::size_t> ServerOrder(std::size_t count, const RandomIndex& random) {
    if (count == 0) {
        return {};
    }
    if (count == 1) {
        return {0, 0};
    }
    const std::size_t first = random(count) % count;
    // The second pick is drawn from the others, so the two always differ.
    std::size_t second = random(count - 1) % (count - 1);
    if (second >= first) {
        ++second;
    }
    std::vector<std::size_t> order{first, second};
    for (std::size_t i = 0; i < count; ++i) {
        if (i != first && i != second) {
            order.push_back(i);
        }
    }
    return order;
}

}  // namespace tvl::updater
