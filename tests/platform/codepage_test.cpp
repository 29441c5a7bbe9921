#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::ScopedEnv;

// Restores the locale's code page after each test.
class CodepageTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a GBK setting does not leak into later tests.
    ~CodepageTest() override { SetAnsiCodeset(""); }
};

const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";  // two characters
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4";

TEST_F(CodepageTest, GbkRoundTrip) {
    SetAnsiCodeset("GBK");
    EXPECT_EQ(AnsiCodeset(), "GBK");
    EXPECT_EQ(Utf8ToAnsi("APP" + kChineseUtf8), "APP" + kChineseGbk);
    EXPECT_EQ(AnsiToUtf8("APP" + kChineseGbk), "APP" + kChineseUtf8);
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi(kChineseUtf8)), kChineseUtf8);
}

struct LossCase {
    const char* name;
    std::string input;
    std::string from;
    std::string to;
    std::string expected;
};

class CodepageLossTest : public ::testing::TestWithParam<LossCase> {};

TEST_P(CodepageLossTest, DropsWhatCannotBeHeld) {
    const LossCase& c = GetParam();
    EXPECT_EQ(ConvertCodeset(c.input, c.from, c.to), c.expected);
}

// In InvalidUtf8, 0xC3 opens a two-byte sequence that '(' cannot continue, so 0xC3 goes and '('
// stays. A character cut off by the end of the input is dropped whole. An unknown code set gives
// an empty string, not the unconverted input.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodepageLossTest,
    ::testing::Values(LossCase{"EmojiNotInGbk",
                               "a\xF0\x9F\x98\x80"
                               "b",
                               "UTF-8", "GBK", "ab"},
                      LossCase{"InvalidUtf8", "a\xC3(b", "UTF-8", "GBK", "a(b"},
                      LossCase{"StrayContinuation", "a\x80\x80z", "UTF-8", "UTF-8", "az"},
                      LossCase{"TruncatedAtEnd", "ok\xE4\xB8", "UTF-8", "GBK", "ok"},
                      LossCase{"HalfGbkAtEnd", "ok\xD6", "GBK", "UTF-8", "ok"},
                      LossCase{"ChineseIntoLatin1", "x" + kChineseUtf8 + "y", "UTF-8", "ISO-8859-1",
                               "xy"},
                      LossCase{"Empty", "", "UTF-8", "GBK", ""},
                      LossCase{"UnknownCodeset", "abc", "UTF-8", "NO-SUCH-CODESET", ""}),
    testing::CaseName<LossCase>);

TEST_F(CodepageTest, LongTextConvertsWhole) {
    SetAnsiCodeset("GBK");
    std::string utf8;
    std::string gbk;
    for (int i = 0; i < 5000; ++i) {
        // Each round adds 7 bytes of UTF-8 and 5 of GBK, so the texts reach 35,000 and 25,000
        // bytes; an output cut at a smaller fixed buffer would show.
        utf8 += kChineseUtf8 + "-";
        gbk += kChineseGbk + "-";
    }
    EXPECT_EQ(Utf8ToAnsi(utf8), gbk);
    EXPECT_EQ(AnsiToUtf8(gbk), utf8);
}

TEST_F(CodepageTest, FollowsTheLocale) {
    {
        // LC_ALL outranks LANG and the other LC_ variables, so it decides the locale alone.
        ScopedEnv all("LC_ALL", "C.UTF-8");
        SetAnsiCodeset("");
        EXPECT_EQ(AnsiCodeset(), "UTF-8");
        EXPECT_EQ(Utf8ToAnsi(kChineseUtf8), kChineseUtf8);
    }
    {
        // The plain C locale counts as UTF-8 rather than losing every non-ASCII character.
        ScopedEnv all("LC_ALL", "C");
        SetAnsiCodeset("");
        EXPECT_EQ(AnsiCodeset(), "UTF-8");
        EXPECT_EQ(AnsiToUtf8(kChineseUtf8), kChineseUtf8);
    }
}

}  // namespace
}  // namespace tvl::platform
