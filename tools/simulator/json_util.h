// Small helpers over jsoncpp for the simulator: compact UTF-8 writing, parsing that never
// throws, and typed member reads that fall back to a default instead of throwing.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::sim {

// One line, no spaces (so a status reads "status":200), UTF-8 written as it is.
std::string WriteJson(const Json::Value& value);
// Parses a whole document; false (and `out` null) on any error.
bool ParseJson(std::string_view text, Json::Value& out);
// Replaces every byte that is not part of a valid UTF-8 sequence with '?', so that outside
// bytes can be put into a JSON text safely.
std::string ValidUtf8(std::string_view bytes);

// Member reads of an object; a missing member or one of another type gives the default.
std::string TextMember(const Json::Value& object, const char* name,
                       const std::string& fallback = {});
std::optional<std::int64_t> IntMember(const Json::Value& object, const char* name);
std::optional<double> NumberMember(const Json::Value& object, const char* name);
std::optional<bool> BoolMember(const Json::Value& object, const char* name);

// Loaders report what went wrong through an optional text: sets it (when given), then false.
inline bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

// Money is kept in cents; JSON carries it as a number of currency units.
std::int64_t ToCents(double units);
double FromCents(std::int64_t cents);

}  // namespace tvl::sim
