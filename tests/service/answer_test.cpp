#include "client/service/answer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tvl::service {
namespace {

// Each case is the member "v" of an answer, as JSON text.
struct ValueCase {
    const char* json;
    bool truth;
    int integer;
};

// Test names and failure messages show the case by its json.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.json;
}

// Zero, null, false and empty texts, arrays or objects are false; the other values are true, even
// the text "0". Integers are cut towards zero, so 200.9 gives 200 and -1.7 gives -1, while texts
// and containers give 0. Numbers outside the range of int stop at its ends: 4294967496 is 2^32 +
// 200 and would wrap to 200, a success status, if it were merely truncated. The lowest int is
// written as a subtraction because 2147483648 doesn't fit an int literal.
constexpr ValueCase kValues[] = {
    {"null", false, 0},
    {"0", false, 0},
    {"7", true, 7},
    {"-3", true, -3},
    {"0.0", false, 0},
    {"0.5", true, 0},
    {"200.9", true, 200},
    {"-1.7", true, -1},
    {"true", true, 1},
    {"false", false, 0},
    {"\"\"", false, 0},
    {"\"200\"", true, 0},
    {"\"0\"", true, 0},
    {"[]", false, 0},
    {"[0]", true, 0},
    {"{}", false, 0},
    {"{\"a\":0}", true, 0},
    {"4294967496", true, 2147483647},
    {"1e300", true, 2147483647},
    {"-1e300", true, -2147483647 - 1},
};

class ValueRules : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueRules, TruthAndInteger) {
    // The case's text is pasted in as the member's value, so "7" becomes {"v":7}.
    const Json::Value answer = ParseAnswer(std::string("{\"v\":") + GetParam().json + "}");
    const Json::Value& v = Member(answer, "v");
    EXPECT_EQ(TruthOf(v), GetParam().truth);
    EXPECT_EQ(IntegerOf(v), GetParam().integer);
}

INSTANTIATE_TEST_SUITE_P(Values, ValueRules, ::testing::ValuesIn(kValues));

// A missing member reads like null. StatusOf therefore gives 0 for an empty object, which is why
// {} passes SuccessTest::Status0 in the table further down.
TEST(ValueRules, MissingMemberIsFalseAndZero) {
    const Json::Value answer = ParseAnswer("{}");
    EXPECT_FALSE(TruthOf(Member(answer, "v")));
    EXPECT_EQ(IntegerOf(Member(answer, "v")), 0);
    EXPECT_EQ(StatusOf(answer), 0);
}

struct TestCase {
    const char* body;
    SuccessTest test;
    bool passes;
};

// Test names and failure messages show the case by its body.
void PrintTo(const TestCase& c, std::ostream* os) {
    *os << c.body;
}

constexpr TestCase kTests[] = {
    {R"({"success":true,"status":200})", SuccessTest::SuccessAnd200, true},
    {R"({"success":1,"status":200.0})", SuccessTest::SuccessAnd200, true},
    {R"({"success":"yes","status":200})", SuccessTest::SuccessAnd200, true},
    {R"({"success":false,"status":200})", SuccessTest::SuccessAnd200, false},
    {R"({"success":true,"status":500})", SuccessTest::SuccessAnd200, false},
    {R"({"status":200})", SuccessTest::SuccessAnd200, false},
    {R"({"success":true,"status":"200"})", SuccessTest::SuccessAnd200, false},
    {R"({"status":200})", SuccessTest::Status200, true},
    {R"({"status":200.5})", SuccessTest::Status200, true},
    {R"({"status":"200"})", SuccessTest::Status200, false},
    {R"({"status":401})", SuccessTest::Status200, false},
    {R"({"status":0})", SuccessTest::Status0, true},
    {R"({})", SuccessTest::Status0, true},
    {R"({"status":200})", SuccessTest::Status0, false},
    {R"({"status":false})", SuccessTest::Status0, true},
    {R"({"status":500})", SuccessTest::None, true},
    {"not json", SuccessTest::RawBytes, true},
};

class SuccessTests : public ::testing::TestWithParam<TestCase> {};

TEST_P(SuccessTests, Judge) {
    EXPECT_EQ(PassesTest(GetParam().test, ParseAnswer(GetParam().body)), GetParam().passes)
        << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(Tests, SuccessTests, ::testing::ValuesIn(kTests));

TEST(ParseAnswer, AnythingButAnObjectIsAnEmptyObject) {
    // The unclosed object matters most: its status of 200 was readable before the text broke off,
    // yet it must not survive. For "null" only the isObject check tells the difference, as a null
    // value has size 0 too.
    for (const char* body : {"", "not json", "[1,2]", "42", "\"text\"", "{\"status\":200",
                             "<html>500</html>", "null"}) {
        const Json::Value answer = ParseAnswer(body);
        EXPECT_TRUE(answer.isObject()) << body;
        EXPECT_EQ(answer.size(), 0u) << body;
    }
}

TEST(ParseAnswer, NestingPastTheReadersLimitIsNotJson) {
    // The reader throws past its depth limit; the answer must read as "not JSON" instead.
    const std::string deepArray(1001, '[');
    std::string deepObject;
    for (int i = 0; i < 1001; ++i)
        deepObject += "{\"a\":";
    for (const std::string& body : {deepArray, deepObject, "{\"data\":" + deepArray + "}"}) {
        Json::Value answer;
        EXPECT_FALSE(ParseAnswer(body, answer)) << body.substr(0, 16);
        EXPECT_TRUE(answer.isObject());
        EXPECT_EQ(answer.size(), 0u);
    }
}

TEST(ParseAnswer, NestingDeeperThanAnyAnswerIsNotJson) {
    auto nested = [](int depth) {
        return "{\"status\":200,\"data\":" + std::string(depth, '[') + std::string(depth, ']') +
               "}";
    };
    Json::Value answer;
    EXPECT_TRUE(ParseAnswer(nested(99), answer));  // 100 levels with the outer object
    EXPECT_FALSE(ParseAnswer(nested(100), answer));
    EXPECT_EQ(answer.size(), 0u);
    // Brackets inside texts are no nesting.
    EXPECT_TRUE(ParseAnswer("{\"m\":\"" + std::string(500, '[') + "\\\"\"}", answer));
    EXPECT_EQ(TextOf(Member(answer, "m")), std::string(500, '[') + "\"");
}

TEST(ParseAnswer, KeepsTextsAsTheyStand) {
    const Json::Value answer =
        ParseAnswer(R"({"message":"密码错误","data":{"id":"v-1","n":3,"sub":[1]}})");
    EXPECT_EQ(TextOf(Member(answer, "message")), "密码错误");
    const Json::Value& data = Member(answer, "data");
    EXPECT_EQ(TextOf(Member(data, "id")), "v-1");
    EXPECT_EQ(TextOf(Member(data, "n")), "");  // a number is not a text
    EXPECT_EQ(TextOf(Member(data, "missing")), "");
}

// JsonCpp raises an error when an array or a text is indexed by a member name. Member gives null
// instead, so calls can be nested without checking each level, even below a member that doesn't
// exist.
TEST(Member, ToleratesValuesThatAreNotObjects) {
    const Json::Value answer = ParseAnswer(R"({"data":[1,2,3],"text":"x"})");
    EXPECT_TRUE(Member(Member(answer, "data"), "id").isNull());
    EXPECT_TRUE(Member(Member(answer, "text"), "id").isNull());
    EXPECT_TRUE(Member(Member(Member(answer, "none"), "deeper"), "id").isNull());
}

// Unlike IntegerOf, the fraction is kept. A boolean counts as a number here, so true gives 1.0,
// but the text "12.5" isn't parsed and gives 0.
TEST(NumberOf, ReadsNumbersAndNothingElse) {
    const Json::Value a = ParseAnswer(R"({"r":12.5,"i":-4,"b":true,"s":"12.5","n":null})");
    EXPECT_DOUBLE_EQ(NumberOf(Member(a, "r")), 12.5);
    EXPECT_DOUBLE_EQ(NumberOf(Member(a, "i")), -4.0);
    EXPECT_DOUBLE_EQ(NumberOf(Member(a, "b")), 1.0);
    EXPECT_DOUBLE_EQ(NumberOf(Member(a, "s")), 0.0);
    EXPECT_DOUBLE_EQ(NumberOf(Member(a, "n")), 0.0);
}

}  // namespace
}  // namespace tvl::service
