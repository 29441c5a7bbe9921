/*
 * Turns loosely typed JSON values into plain C++ ones and doubles into text, giving a fallback
 * instead of an error where the input does not fit. The three functions work independently of one
 * another.
 */
#include "client/billing/answer_values.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tvl::billing {

// The pointers refer into `list`, so they hold only while it lives unmodified.
std::vector<const Json::Value*> ElementsOf(const Json::Value& list) {
    std::vector<const Json::Value*> elements;
    if (list.isArray() || list.isObject()) {
        elements.reserve(list.size());
        for (const Json::Value& element : list) {
            elements.push_back(&element);
        }
    }
    return elements;
}

std::int64_t WholeOf(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
            return value.asInt64();
        case Json::uintValue:
            // An unsigned value past 2^63 - 1 would turn negative in the cast, so it is clamped to
            // that maximum.
            return value.asLargestUInt() >
                           static_cast<Json::LargestUInt>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(value.asLargestUInt());
        case Json::realValue: {
            const double d = std::trunc(value.asDouble());
            // NaN fails both range checks below and would reach the cast, which is undefined for
            // it.
            if (std::isnan(d)) {
                return 0;
            }
            // 2^63 is exactly representable; anything at or beyond it saturates.
            constexpr double kLimit = 9223372036854775808.0;
            if (d >= kLimit) {
                return std::numeric_limits<std::int64_t>::max();
            }
            // -2^63 itself fits and passes on to the cast.
            if (d < -kLimit) {
                return std::numeric_limits<std::int64_t>::min();
            }
            return static_cast<std::int64_t>(d);
        }
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        default:
            return 0;
    }
}

std::string Fixed(double value, int decimals) {
    // Enough for any double in fixed notation (up to 309 integer digits) and the decimals.
    std::array<char, 400> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                         std::chars_format::fixed, decimals);
    // Sign, 309 digits and point leave room for 89 decimals; a longer text gives an empty string.
    if (ec != std::errc()) {
        return std::string();
    }
    return std::string(buf.data(), end);
}

}  // namespace tvl::billing
