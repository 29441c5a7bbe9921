// A redirect's Location is outside input: resolve it against a URL and prepare the result.
// The input is "current URL" NUL "location".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "client/service/http/http_client.h"
#include "client/service/http/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view url = input.substr(0, split);
    const std::string_view location =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    auto current = tvl::service::PrepareHttpUrl(url, 80);
    if (!current)
        return 0;
    if (current->host.empty() || current->path.empty() || current->path.front() != '/') {
        std::abort();
    }
    auto next = tvl::service::PrepareHttpUrl(tvl::service::ResolveLocation(*current, location), 80);
    if (!next)
        return 0;
    const std::optional<std::string> built = tvl::service::BuildRequestHead(*next, {});
    if (!built)
        std::abort();  // no extra lines: the head is always built
    const std::string& head = *built;
    // Outside input must never end the request line early or add to it.
    const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
    if (line != "GET " + next->path + next->query + " HTTP/1.1")
        std::abort();
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        std::abort();
    return 0;
}
