#include "client/ui/engine/uri.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tvl::ui {
namespace {

struct UriCase {
    const char* base;
    const char* reference;
    const char* expected;
};
inline void PrintTo(const UriCase& c, std::ostream* os) {
    *os << "[" << c.base << "] " << c.reference;
}

class ResolveUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(ResolveUriTest, ResolvesLikeABrowserAgainstThePack) {
    const UriCase& c = GetParam();
    EXPECT_EQ(ResolveUri(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveUriTest,
    ::testing::Values(
        // A page without base: plain paths reach the pack unchanged.
        UriCase{"", "images/suo.png", "images/suo.png"}, UriCase{"", "style.css", "style.css"},
        UriCase{"", "./images/a.png", "images/a.png"}, UriCase{"", "/images/a.png", "images/a.png"},
        UriCase{"", "  images/a.png ", "images/a.png"},
        UriCase{"", "images/a.png?v=2#top", "images/a.png"},
        // A style sheet in a folder is the base of what it names.
        UriCase{"css/main.css", "bg.png", "css/bg.png"},
        UriCase{"css/main.css", "../images/bg.png", "images/bg.png"},
        UriCase{"css/deep/x.css", "../../a.png", "a.png"},
        UriCase{"css/main.css", "/images/bg.png", "images/bg.png"},
        // Climbing above the top stays at the top.
        UriCase{"", "../../a.png", "a.png"},
        // Absolute references are not the pack's; nothing to load stays empty.
        UriCase{"", "http://www.example.com/a.png", "http://www.example.com/a.png"},
        UriCase{"css/main.css", "//cdn.example.com/a.png", "//cdn.example.com/a.png"},
        UriCase{"", "data:image/png;base64,AAAA", ""}, UriCase{"", "#top", ""}, UriCase{"", "", ""},
        UriCase{"http://www.example.com/a.css", "b.png", ""}));

TEST(HasUriSchemeTest, RecognisesSchemesOnly) {
    EXPECT_TRUE(HasUriScheme("http://x"));
    EXPECT_TRUE(HasUriScheme("hsf:index.html"));
    EXPECT_FALSE(HasUriScheme("images/a:b.png"));
    EXPECT_FALSE(HasUriScheme("1http://x"));
    EXPECT_FALSE(HasUriScheme("index.html"));
}

}  // namespace
}  // namespace tvl::ui
