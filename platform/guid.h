// Random (version 4) GUIDs from OpenSSL's random source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tvl::platform {

// The fields in the layout callers format themselves ("%08X%04X%04X%02X...").
struct Guid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;     // high nibble is the version, 4
    std::uint8_t Data4[8] = {};  // Data4[0] carries the variant bits 10xxxxxx

    bool operator==(const Guid&) const = default;
};

// nullopt only when the random source fails. Any thread.
std::optional<Guid> CreateGuid();

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case hexadecimal.
std::string ToString(const Guid& guid);

}  // namespace tvl::platform
