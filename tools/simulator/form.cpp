/*
 * Splits form texts into name and value pairs, converts percent escapes both ways, and parses
 * integers and money strictly. Pairs keep their order and duplicates, and lookups return the first
 * match. The number parsers report failure as nullopt, so callers can refuse bad input instead of
 * working with a default.
 */
#include "tools/simulator/form.h"

#include <charconv>

namespace tvl::sim {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

FormFields FormFields::Parse(std::string_view text, bool decode) {
    FormFields fields;
    std::size_t start = 0;
    // Each round moves start past one "&", so the loop ends once start exceeds the size. Empty
    // pieces are skipped: "a=1&&b" gives a with "1" and b with an empty value.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            std::string_view name = pair.substr(0, eq);
            std::string_view value =
                eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
            // Decoding follows splitting, so an escaped "%26" or "%3D" becomes part of a name or
            // value and does not act as a separator.
            if (decode) {
                fields.pairs_.emplace_back(PercentDecode(name, true), PercentDecode(value, true));
            } else {
                fields.pairs_.emplace_back(std::string(name), std::string(value));
            }
        }
        start = end + 1;
    }
    return fields;
}

std::optional<std::string> FormFields::get(std::string_view name) const {
    for (const auto& [n, v] : pairs_) {
        if (n == name) {
            return v;
        }
    }
    return std::nullopt;
}

// A missing name and an empty value look the same here; use get or has where the difference
// matters.
std::string FormFields::value(std::string_view name) const {
    return get(name).value_or("");
}

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Needs two hex digits after the "%", so a trailing "%4" stays as it is. "%2B" gives 2 *
        // 16 + 11 = 43, which is "+"; skipping both digits means decoded output is not decoded
        // again.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Without the unsigned type, bytes from 0x80 up could be negative and index outside kHex;
        // 0xC3 must give "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::optional<long long> ParseInteger(std::string_view text) {
    // Twenty characters fit the longest value, -9223372036854775808.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be compared to refuse
    // "12a". Overflow is reported through ec.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> ParseMoneyCents(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    // The sign is refused here because ParseInteger accepts "-": "-0.50" would otherwise yield 0 *
    // 100 + 50, a positive 50 cents.
    if (whole.empty() || whole.front() == '-' || whole.front() == '+') {
        return std::nullopt;
    }
    const auto units = ParseInteger(whole);
    // This cap keeps the multiplication by 100 far from overflow.
    if (!units || *units > 100000000000LL) {
        return std::nullopt;
    }
    long long cents = 0;
    if (dot != std::string_view::npos) {
        const std::string_view frac = text.substr(dot + 1);
        if (frac.empty() || frac.size() > 2) {
            return std::nullopt;
        }
        for (const char c : frac) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
        }
        // A single digit counts as tenths: "12.5" gives 50 cents and 1250 in total, while "12.05"
        // gives 1205.
        cents = (frac[0] - '0') * 10 + (frac.size() == 2 ? frac[1] - '0' : 0);
    }
    return *units * 100 + cents;
}

}  // namespace tvl::sim
