/*
 * Checks the version and variant bits of the GUIDs from CreateGuid, their text form and that they
 * do not repeat. Compact formats the fields independently as 32 hex digits, which serves for
 * comparison with ToString and as the key for spotting repeats.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

namespace tvl::platform {
namespace {

std::string Compact(const Guid& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
    return buf;
}

TEST(Guid, IsVersionFourWithTheStandardVariant) {
    for (int i = 0; i < 200; ++i) {
        std::optional<Guid> g = CreateGuid();
        ASSERT_TRUE(g);
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // 10. As text these are digits 12 and 16, counted from 0: a 4, then 8, 9, A or B.
        EXPECT_EQ(g->Data3 >> 12, 4);
        EXPECT_EQ(g->Data4[0] & 0xC0, 0x80);
        std::string hex = Compact(*g);
        ASSERT_EQ(hex.size(), 32u);
        EXPECT_EQ(hex[12], '4');
        EXPECT_NE(std::string("89AB").find(hex[16]), std::string::npos) << hex;
    }
}

TEST(Guid, TextFormIsDashedUpperCaseOfTheSameFields) {
    std::optional<Guid> g = CreateGuid();
    ASSERT_TRUE(g);
    std::string text = ToString(*g);
    EXPECT_TRUE(std::regex_match(
        text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << text;
    std::string undashed;
    for (char c : text) {
        if (c != '-') {
            undashed += c;
        }
    }
    EXPECT_EQ(undashed, Compact(*g));
    // Small values show the zero padding: 0x00EF prints as 00EF.
    Guid fixed{0x0123ABCDu, 0x00EF, 0x4001, {0x80, 1, 2, 3, 4, 5, 6, 0xFF}};
    EXPECT_EQ(ToString(fixed), "0123ABCD-00EF-4001-8001-0203040506FF");
}

TEST(Guid, ValuesDoNotRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        seen.insert(Compact(CreateGuid().value()));
    }
    EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace tvl::platform
