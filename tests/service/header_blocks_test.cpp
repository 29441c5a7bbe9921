#include "client/service/header_blocks.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/temp_dir.h"

namespace tvl::service {
namespace {

struct BlockCase {
    const char* name;
    HeaderBlock block;
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

const HeaderValues kHeaderValues{"1700000000000-ABCDEF", "node-7", "app=x&sig=y", 1718000000000};

// The six blocks byte for byte, E and F without the space after "X-Proxy-Node:".
constexpr BlockCase kBlocks[] = {
    {"A", HeaderBlock::A, "X-CLIENT-ID: 1718000000000\r\nX-Proxy-Node: node-7\r\n"},
    {"B", HeaderBlock::B, "X-CLIENT-ID: 1700000000000-ABCDEF\r\nX-Proxy-Node: node-7\r\n"},
    {"C", HeaderBlock::C,
     "X-CLIENT-ID: 1700000000000-ABCDEF\r\nAuthorization: APIV3 app=x&sig=y\r\n"
     "X-Proxy-Node: node-7\r\n"},
    {"D", HeaderBlock::D,
     "X-CLIENT-ID: 1700000000000-ABCDEF\r\nX-Proxy-Node: node-7\r\n"
     "Authorization: APIV3 app=x&sig=y\r\n"},
    {"E", HeaderBlock::E, "X-Proxy-Node:node-7\r\nX-CLIENT-ID: 1700000000000-ABCDEF\r\n"},
    {"F", HeaderBlock::F,
     "X-Proxy-Node:node-7\r\nX-CLIENT-ID: 1700000000000-ABCDEF\r\n"
     "Authorization: APIV3 app=x&sig=y\r\n"},
};

class HeaderBlockText : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HeaderBlockText, IsExact) {
    const auto text = FormatHeaderBlock(GetParam().block, kHeaderValues);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Blocks, HeaderBlockText, ::testing::ValuesIn(kBlocks),
                         platform::testing::CaseName<BlockCase>);

TEST(HeaderBlocks, NoneHasNoText) {
    EXPECT_FALSE(FormatHeaderBlock(HeaderBlock::None, kHeaderValues).has_value());
}

TEST(HeaderBlocks, EmptyProxyNodeLeavesAnEmptyValue) {
    HeaderValues values = kHeaderValues;
    values.proxyNode.clear();
    EXPECT_EQ(*FormatHeaderBlock(HeaderBlock::E, values),
              "X-Proxy-Node:\r\nX-CLIENT-ID: 1700000000000-ABCDEF\r\n");
    EXPECT_EQ(*FormatHeaderBlock(HeaderBlock::B, values),
              "X-CLIENT-ID: 1700000000000-ABCDEF\r\nX-Proxy-Node: \r\n");
}

TEST(HeaderBlocks, OnlyCDAndFAreSigned) {
    for (const BlockCase& c : kBlocks) {
        const bool signedBlock =
            std::string(*FormatHeaderBlock(c.block, kHeaderValues)).find("Authorization") !=
            std::string::npos;
        EXPECT_EQ(IsSignedBlock(c.block), signedBlock) << c.name;
    }
}

}  // namespace
}  // namespace tvl::service
