// Page texts on their way to the workers: the ANSI code page form, refused when it would lose
// characters.
#include "client/frontend/results.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace tvl::frontend {
namespace {

struct AnsiCase {
    const char* codeset;
    const char* utf8;
    bool kept;
};

class ExactAnsiTest : public ::testing::TestWithParam<AnsiCase> {
protected:
    ~ExactAnsiTest() override { platform::SetAnsiCodeset(""); }
};

TEST_P(ExactAnsiTest, KeepsOrRefuses) {
    const AnsiCase& c = GetParam();
    platform::SetAnsiCodeset(c.codeset);
    const auto ansi = ExactAnsi(c.utf8);
    ASSERT_EQ(ansi.has_value(), c.kept) << c.utf8;
    if (c.kept) {
        EXPECT_EQ(platform::AnsiToUtf8(*ansi), c.utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ExactAnsiTest,
                         ::testing::Values(AnsiCase{"GBK", "13800138000", true},
                                           AnsiCase{"GBK", "密码abc123", true},
                                           AnsiCase{"GBK", "", true},
                                           AnsiCase{"GBK", "pass\xF0\x9F\x98\x80word", false},
                                           AnsiCase{"GBK", "bad\xFFutf8", false},
                                           AnsiCase{"UTF-8", "pass\xF0\x9F\x98\x80word", true},
                                           AnsiCase{"UTF-8", "bad\xFFutf8", false}));

}  // namespace
}  // namespace tvl::frontend
