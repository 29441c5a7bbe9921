/*
 * Fills 16 random bytes, fixes the version and variant bits, and packs them into a Guid most
 * significant byte first, so the text form shows the bytes in their generated order.
 */
#include "platform/guid.h"

#include <openssl/rand.h>

#include <cstdio>

namespace tvl::platform {

std::optional<Guid> CreateGuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        return std::nullopt;
    }
    // Keeps the low 4 bits: 0xAB becomes 0x4B.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low 6 bits: 0xFF becomes 0xBF.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    Guid g;
    g.Data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
              (std::uint32_t{b[2]} << 8) | b[3];
    g.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    g.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) {
        g.Data4[i] = b[8 + i];
    }
    return g;
}

std::string ToString(const Guid& g) {
    // The text takes 36 characters plus the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

}  // namespace tvl::platform
