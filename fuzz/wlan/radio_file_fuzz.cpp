// The radio file comes from another process (the simulator): any bytes must parse or be refused,
// and whatever parses must survive a format/parse round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/wlan/radio_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvl::platform::wlan;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto env = ParseRadioEnvironment(text);
    if (!env)
        return 0;
    for (const RadioNetwork& n : env->networks) {
        if (n.ssid.empty() || n.ssid.size() > kMaxSsidBytes || n.quality > 100)
            std::abort();
    }
    const auto again = ParseRadioEnvironment(FormatRadioEnvironment(*env));
    if (!again || !(*again == *env))
        std::abort();
    return 0;
}
