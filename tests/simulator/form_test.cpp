/*
 * Pins down the simulator's text parsing: splitting forms, percent coding, and reading integers
 * and money. The form tests call the parser directly, with its flag choosing between plain and
 * escaped input, while most of the rest run a table of inputs through one check. Unusable numbers
 * give an empty optional, whereas bad percent escapes are passed through unchanged.
 */
#include <gtest/gtest.h>

#include "tools/simulator/form.h"

namespace tvl::sim {
namespace {

TEST(FormFieldsTest, PlainTextsAreSplitNotDecoded) {
    // A sealed plaintext carries Base64 with "+", "/" and "=" unescaped.
    const FormFields f =
        FormFields::Parse("amount=0.00&way=2&extra=a2V5PTEy+/=&empty=&flag", false);
    EXPECT_EQ(f.value("amount"), "0.00");
    EXPECT_EQ(f.value("extra"), "a2V5PTEy+/=");
    ASSERT_TRUE(f.get("empty").has_value());
    EXPECT_EQ(*f.get("empty"), "");
    EXPECT_TRUE(f.has("flag"));
    EXPECT_FALSE(f.has("missing"));
    EXPECT_EQ(f.pairs().size(), 5u);
}

TEST(FormFieldsTest, EscapedTextsAreDecoded) {
    const FormFields f =
        FormFields::Parse("encryptkey=ab%2Bcd%3D&data=x+y&url=http%3A%2F%2Fa", true);
    EXPECT_EQ(f.value("encryptkey"), "ab+cd=");
    EXPECT_EQ(f.value("data"), "x y");
    EXPECT_EQ(f.value("url"), "http://a");
}

TEST(FormFieldsTest, FirstValueWinsAndEmptyPairsAreSkipped) {
    const FormFields f = FormFields::Parse("&&a=1&&a=2&", false);
    EXPECT_EQ(f.value("a"), "1");
    // Both values of a stay in the list of pairs; only the lookup by name stops at the first.
    EXPECT_EQ(f.pairs().size(), 2u);
}

struct DecodeCase {
    const char* in;
    bool plus;
    const char* out;
};

// With plus set, a plus sign becomes a space. Escapes that are cut off or not hexadecimal stay as
// they are, and hex digits may be in either case.
class PercentDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecodeTest, Decodes) {
    EXPECT_EQ(PercentDecode(GetParam().in, GetParam().plus), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PercentDecodeTest,
    ::testing::Values(DecodeCase{"%41%62", false, "Ab"}, DecodeCase{"a+b", true, "a b"},
                      DecodeCase{"a+b", false, "a+b"}, DecodeCase{"%zz%4", false, "%zz%4"},
                      DecodeCase{"100%", false, "100%"}, DecodeCase{"%3a%3A", false, "::"}));

TEST(PercentEncodeTest, KeepsUnreservedOnly) {
    // A space is written as %20 and not as a plus, so the text can be decoded again with plus
    // handling off, as the next check does.
    EXPECT_EQ(PercentEncode("http://a.b/c?d=e f~_-"), "http%3A%2F%2Fa.b%2Fc%3Fd%3De%20f~_-");
    EXPECT_EQ(PercentDecode(PercentEncode("ä&="), false), "ä&=");
}

// An empty out means that the text must be refused, which keeps a bad number distinct from a real
// 0.
struct IntegerCase {
    const char* in;
    std::optional<long long> out;
};

class ParseIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseIntegerTest, Parses) {
    EXPECT_EQ(ParseInteger(GetParam().in), GetParam().out);
}

// The whole text has to be a number: trailing letters and leading spaces are refused. The last row
// has 20 digits, more than a signed 64-bit integer can hold.
INSTANTIATE_TEST_SUITE_P(Cases, ParseIntegerTest,
                         ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"-12", -12},
                                           IntegerCase{"1700000000000", 1700000000000LL},
                                           IntegerCase{"", std::nullopt},
                                           IntegerCase{"12a", std::nullopt},
                                           IntegerCase{" 1", std::nullopt},
                                           IntegerCase{"99999999999999999999", std::nullopt}));

// Amounts become whole cents, which avoids rounding. One decimal counts as tens, so "12.5" is 12 *
// 100 + 50 = 1250; a sign, a third decimal or a bare trailing point is refused.
struct MoneyCase {
    const char* in;
    std::optional<long long> cents;
};

class ParseMoneyTest : public ::testing::TestWithParam<MoneyCase> {};

TEST_P(ParseMoneyTest, Parses) {
    EXPECT_EQ(ParseMoneyCents(GetParam().in), GetParam().cents);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMoneyTest,
    ::testing::Values(MoneyCase{"30.00", 3000}, MoneyCase{"0.00", 0}, MoneyCase{"12.5", 1250},
                      MoneyCase{"7", 700}, MoneyCase{"29.99", 2999},
                      MoneyCase{"-1.00", std::nullopt}, MoneyCase{"1.234", std::nullopt},
                      MoneyCase{"1.", std::nullopt}, MoneyCase{"abc", std::nullopt},
                      MoneyCase{"", std::nullopt}));

}  // namespace
}  // namespace tvl::sim
