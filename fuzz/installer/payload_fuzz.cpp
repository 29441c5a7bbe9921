// A whole installer file in memory: tail, length fields, header and stream must never crash
// the reader, whatever the bytes; the content cap keeps allocations small.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "installer/payload_reader.h"
#include "installer/payload_tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tvl::installer::MemorySource source(bytes);
    tvl::installer::ReadLimits limits;
    limits.maxUncompressed = 1 << 20;
    tvl::installer::ReadResult<tvl::installer::Payload> payload =
        tvl::installer::ReadPayload(source, limits);
    if (payload) {
        std::uint64_t sum = 0;
        for (const auto& e : payload.value->index.entries) {
            sum += payload.value->content(e).size();
        }
        if (sum != payload.value->data.size()) {
            __builtin_trap();
        }
    }
    tvl::installer::ReadResult<tvl::installer::PayloadLayout> layout =
        tvl::installer::LocatePayload(source);
    if (layout) {
        tvl::installer::TGamePvInfo info;
        tvl::installer::ParsePayloadTags(layout.value->tagBlock, "Install-1_2", info);
    }
    return 0;
}
