// Named resources embedded in the executable (the CMake helper tvl_embed_pngs generates a source
// that registers each file at start-up). Lookups are case-sensitive.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tvl::controls {

// Called by generated sources before main; `data` must live for the whole program.
void RegisterResource(std::string_view name, std::span<const std::uint8_t> data);
// The bytes registered under `name`; empty when none.
std::span<const std::uint8_t> FindResource(std::string_view name);

struct ResourceRegistrar {
    ResourceRegistrar(std::string_view name, std::span<const std::uint8_t> data) {
        RegisterResource(name, data);
    }
};

}  // namespace tvl::controls
