// Reading list members and whole numbers from answers, and the fixed-point texts.
#include "client/billing/answer_values.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/platform/sandbox.h"

namespace tvl::billing {
namespace {

// Text that is not JSON fails the test here, so a slip in a table is not mistaken for a wrong
// answer of the function under test.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << text;
    return v;
}

struct ElementsCase {
    const char* name;
    const char* json;
    std::vector<int> values;  // the elements, read as integers
};

// An object lists its members' values and drops the keys. A scalar or null gives an empty list,
// not a list of one.
const ElementsCase kElements[] = {
    {"Array", "[3,1,2]", {3, 1, 2}},
    {"EmptyArray", "[]", {}},
    {"ObjectCountsItsMembers", R"({"a":7,"b":8})", {7, 8}},
    {"Number", "5", {}},
    {"Text", R"("abc")", {}},
    {"Null", "null", {}},
};

class Elements : public ::testing::TestWithParam<ElementsCase> {};

TEST_P(Elements, ListsArrayAndObjectMembersOnly) {
    // ElementsOf hands out pointers, so the value is held in a variable for as long as the loop
    // follows them.
    const Json::Value list = Parse(GetParam().json);
    std::vector<int> seen;
    for (const Json::Value* v : ElementsOf(list)) {
        seen.push_back(v->asInt());
    }
    EXPECT_EQ(seen, GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(Answers, Elements, ::testing::ValuesIn(kElements),
                         platform::testing::CaseName<ElementsCase>);

struct WholeCase {
    const char* name;
    const char* json;
    std::int64_t whole;
};

// 4102444800 is above 2147483647 and would not survive a 32-bit step. A number inside quotes is
// not converted and gives 0. 1e300 has no int64_t value and a plain cast of it would be undefined,
// so the result stops at INT64_MAX.
const WholeCase kWholes[] = {
    {"Integer", "1718000000", 1718000000},
    {"BeyondInt32", "4102444800", 4102444800},
    {"RealIsCut", "1718000000.9", 1718000000},
    {"NegativeRealTowardsZero", "-2.7", -2},
    {"True", "true", 1},
    {"False", "false", 0},
    {"Text", R"("1718000000")", 0},
    {"Null", "null", 0},
    {"Array", "[1]", 0},
    {"HugeRealSaturates", "1e300", INT64_MAX},
};

class Whole : public ::testing::TestWithParam<WholeCase> {};

TEST_P(Whole, ReadsTheWholePart) {
    EXPECT_EQ(WholeOf(Parse(GetParam().json)), GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(Answers, Whole, ::testing::ValuesIn(kWholes),
                         platform::testing::CaseName<WholeCase>);

struct FixedCase {
    const char* name;
    double value;
    int decimals;
    const char* text;
};

const FixedCase kFixed[] = {
    {"Price", 20, 1, "20.0"},
    {"ZeroAmount", 0, 2, "0.00"},
    {"TwoDecimals", 29.99, 2, "29.99"},
    {"RoundsUp", 12.56, 1, "12.6"},
    {"HalfOfABinaryFraction", 0.125, 2, "0.12"},  // exactly representable: ties to even
    {"Negative", -3.5, 1, "-3.5"},
};

class FixedText : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedText, WritesPrintfsDigits) {
    EXPECT_EQ(Fixed(GetParam().value, GetParam().decimals), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, FixedText, ::testing::ValuesIn(kFixed),
                         platform::testing::CaseName<FixedCase>);

// The fixed cases above name single values; this sweep compares with snprintf itself, including
// negative amounts.
TEST(FixedText, AgreesWithPrintfOverARangeOfPrices) {
    for (int cents = -2000; cents <= 200000; cents += 7) {
        for (int decimals : {1, 2}) {
            // The remainder adds 0, 0.005 or 0.01, with the sign of cents, so many values fall
            // near a rounding boundary. For cents = -1993 the remainder is -1 and the value about
            // -19.935, halfway between two cents.
            const double value = cents / 100.0 + cents % 3 * 0.005;
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            // ASSERT stops at the first difference; EXPECT could report tens of thousands of them.
            ASSERT_EQ(Fixed(value, decimals), expected) << value;
        }
    }
}

}  // namespace
}  // namespace tvl::billing
