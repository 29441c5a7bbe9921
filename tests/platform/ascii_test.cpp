#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace tvl::platform {
namespace {

TEST(Ascii, OnlyAsciiLettersFold) {
    const struct {
        std::string_view a;
        std::string_view b;
        bool equal;
    } cases[] = {
        {"Content-Length", "content-length", true},
        {"HTTP", "http", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"[", "{", false},                // 0x5B and 0x7B differ only in the case bit
        {"\xC3\x84", "\xC3\xA4", false},  // UTF-8 letters stay as they are
        {"Tavrin-Free", "TAVRIN-FREE", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_EQ(AsciiLower("Tavrin-FREE \xC3\x84@Z"), "tavrin-free \xC3\x84@z");
    static_assert(EqualsNoCase("Run", "RUN"));
}

}  // namespace
}  // namespace tvl::platform
