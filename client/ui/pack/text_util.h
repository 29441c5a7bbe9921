// Small text helpers of the UI library: ASCII case and white space (HTML and CSS keywords are
// ASCII) and UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace tvl::ui {

using platform::AsciiLower;
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return platform::EqualsNoCase(a, b);
}
bool IsAsciiSpace(char c);
std::string_view TrimAsciiSpace(std::string_view text);
// Splits on runs of ASCII white space (class lists, rel values).
std::vector<std::string_view> SplitAsciiSpace(std::string_view text);
// Reads the code point at `i` and moves past it. False for a byte that starts no valid UTF-8
// sequence (overlong forms and surrogates included); `i` then moves one byte.
bool NextCodePoint(std::string_view text, std::size_t& i, char32_t& cp);
// UTF-8 to code points and back; a byte that starts no valid sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view points);

}  // namespace tvl::ui
