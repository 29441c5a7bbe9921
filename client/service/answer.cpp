/*
 * Turns a service's reply bytes into JSON and reads values out of it without trusting their types.
 * ParseAnswer converts, checks nesting, then parses, and leaves an empty object behind on failure,
 * so the readers can run on any outcome. Member looks a field up, TruthOf, IntegerOf, NumberOf and
 * TextOf turn it into a plain value, and PassesTest combines them into the verdict a catalogue row
 * asks for. No state is kept between calls.
 */
#include "client/service/answer.h"

#include <json/reader.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/codepage.h"

namespace tvl::service {

namespace {

// Truncates toward zero within int's range: -2.7 gives -2, and 3000000000.0 gives 2147483647. The
// range is tested before the cast because converting an out-of-range double to int is undefined.
int ClampToInt(double v) {
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // NaN fails both comparisons below and would reach the cast, so it is caught first.
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= lo) {
        return std::numeric_limits<int>::min();
    }
    if (v >= hi) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(std::trunc(v));
}

// Deeper than any answer of the service: such a body is refused before the reader sees it (the
// reader would recurse a frame per level and throw past 1,000, slowly: the fuzz campaign found
// 0.5 s per deep body under the sanitizers).
constexpr int kMaxAnswerDepth = 100;

// True when arrays and objects nest deeper than `limit` (texts skipped as the reader skips
// them, byte by byte).
bool NestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inText = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inText) {
            // The byte after a backslash is skipped, so an escaped quote does not end the text and
            // brackets behind it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            // Counts open levels, not brackets: "[[],[]]" peaks at 2. With a limit of 100, the
            // 101st level still open returns true.
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

bool ParseAnswer(std::string_view utf8Body, Json::Value& answer) {
    const std::string text = platform::Utf8ToAnsi(utf8Body);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const char* begin = text.data();
    bool parsed = false;
    // Has to come before parse, since it is what keeps the reader from recursing into a deep body.
    if (NestsDeeperThan(text, kMaxAnswerDepth)) {
        answer = Json::Value(Json::objectValue);
        return false;
    }
    try {
        parsed = reader->parse(begin, begin + text.size(), &answer, &errors);
    } catch (const Json::Exception&) {
        // The reader throws instead of failing when nesting passes its depth limit: such a body
        // is no JSON object of ours.
        parsed = false;
    }
    // A failed parse may leave partial content in the answer, and a valid top level such as "[1]"
    // is no object; both are replaced by the empty object.
    if (!parsed || !answer.isObject()) {
        answer = Json::Value(Json::objectValue);
        return false;
    }
    return true;
}

Json::Value ParseAnswer(std::string_view utf8Body) {
    Json::Value answer;
    ParseAnswer(utf8Body, answer);
    return answer;
}

// The result refers into `object` or to the shared null value, so it must not outlive `object`.
const Json::Value& Member(const Json::Value& object, std::string_view name) {
    // find throws on a value that is neither object nor null, such as an array, hence the check.
    if (!object.isObject()) {
        return Json::Value::nullSingleton();
    }
    const Json::Value* found = object.find(name.data(), name.data() + name.size());
    return found != nullptr ? *found : Json::Value::nullSingleton();
}

// Text counts by length alone, so "0" and "false" are both true.
bool TruthOf(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            return false;
        case Json::intValue:
            return value.asLargestInt() != 0;
        case Json::uintValue:
            return value.asLargestUInt() != 0;
        case Json::realValue:
            return value.asDouble() != 0.0;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            return value.getString(&begin, &end) && begin != end;
        }
        case Json::booleanValue:
            return value.asBool();
        case Json::arrayValue:
        case Json::objectValue:
            return value.size() > 0;
    }
    return false;
}

int IntegerOf(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
            // Going through double loses nothing here: rounding starts beyond 2^53, far outside
            // int's range, where the value is clamped anyway.
            return ClampToInt(static_cast<double>(value.asLargestInt()));
        case Json::uintValue:
            return ClampToInt(static_cast<double>(value.asLargestUInt()));
        case Json::realValue:
            return ClampToInt(value.asDouble());
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        // Text is not converted: "200" in quotes reads as 0.
        default:
            return 0;
    }
}

double NumberOf(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            return value.asDouble();
        case Json::booleanValue:
            return value.asBool() ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

std::string TextOf(const Json::Value& value) {
    return value.isString() ? value.asString() : std::string();
}

// A missing status and a real 0 give the same result.
int StatusOf(const Json::Value& answer) {
    return IntegerOf(Member(answer, "status"));
}

bool PassesTest(SuccessTest test, const Json::Value& answer) {
    switch (test) {
        case SuccessTest::SuccessAnd200:
            return TruthOf(Member(answer, "success")) && StatusOf(answer) == 200;
        case SuccessTest::Status200:
            return StatusOf(answer) == 200;
        case SuccessTest::Status0:
            return StatusOf(answer) == 0;
        case SuccessTest::None:
        case SuccessTest::RawBytes:
            return true;
    }
    // Reached only by a value outside the enumerators.
    return false;
}

}  // namespace tvl::service
