// Form texts as the client builds them: "name=value" pairs joined by "&". Plain bodies and
// sealed plaintexts carry their values without escaping, so they are split but not decoded;
// the envelope's own fields and URL queries are escaped and are decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvl::sim {

class FormFields {
public:
    FormFields() = default;
    // Splits on "&", then each pair at its first "="; a pair without "=" has an empty value.
    static FormFields Parse(std::string_view text, bool decode);

    // The first value of `name`, if present.
    std::optional<std::string> get(std::string_view name) const;
    // The first value of `name`, or empty.
    std::string value(std::string_view name) const;
    bool has(std::string_view name) const { return get(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// "%XX" escapes decoded (invalid escapes kept as they stand); "+" becomes a space when asked.
std::string PercentDecode(std::string_view text, bool plusIsSpace);
// Escapes everything outside the unreserved set (letters, digits, "-", ".", "_", "~").
std::string PercentEncode(std::string_view text);

// Strict decimal parse of a whole text (optional leading "-"); nullopt on anything else.
std::optional<long long> ParseInteger(std::string_view text);
// Decimal money text such as "30.00" or "12.5" into cents; nullopt on anything else.
std::optional<long long> ParseMoneyCents(std::string_view text);

}  // namespace tvl::sim
