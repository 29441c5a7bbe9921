// Answers of the update host and servers: the server list, the version answer, and the version
// comparison over their parts. Checks the bounds the run relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/server_list.h"
#include "updater/versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvl::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto servers = ParseServerList(text)) {
        if (servers->empty() || servers->size() > kMaxServers) {
            std::abort();
        }
        for (const auto& line : *servers) {
            if (IsServerHost(line) && line.find_first_of("/?#@ \r\n") != std::string::npos) {
                std::abort();
            }
        }
        std::size_t draws = 0;
        const auto order = ServerOrder(servers->size(),
                                       [&](std::size_t bound) { return (size + draws++) % bound; });
        if (order.size() != std::max<std::size_t>(servers->size(), 2)) {
            std::abort();
        }
    }
    if (auto v = ParseVersionAnswer(text)) {
        // Strictly below is irreflexive and asymmetric.
        if (VersionBelow(v->defaultVersion, v->defaultVersion) ||
            (VersionBelow(v->defaultVersion, v->mustVersion) &&
             VersionBelow(v->mustVersion, v->defaultVersion))) {
            std::abort();
        }
    }
    return 0;
}
