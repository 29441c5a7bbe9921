#include "tools/simulator/json_util.h"

#include <cmath>
#include <memory>

namespace tvl::sim {

std::string WriteJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool ParseJson(std::string_view text, Json::Value& out) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    out = Json::Value();
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const Json::Exception&) {
        // Nesting past the reader's depth limit throws: a request body like any other bad one.
    }
    if (!ok) {
        out = Json::Value();
    }
    return ok;
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        }
        bool ok = len > 0 && i + len <= bytes.size();
        // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        std::uint32_t code = len == 1 ? c : (c & (0x7F >> len));
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto d = static_cast<unsigned char>(bytes[i + k]);
            ok = (d & 0xC0) == 0x80;
            code = (code << 6) | (d & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), codes beyond Unicode's range,
        // and the surrogates.
        ok = ok && code >= min && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (ok) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.push_back('?');
            ++i;
        }
    }
    return out;
}

std::string TextMember(const Json::Value& object, const char* name, const std::string& fallback) {
    if (!object.isObject()) {
        return fallback;
    }
    // On a const value, operator[] gives a null value for a missing name and inserts nothing, so
    // the type check covers that case too.
    const Json::Value& v = object[name];
    return v.isString() ? v.asString() : fallback;
}

std::optional<std::int64_t> IntMember(const Json::Value& object, const char* name) {
    if (!object.isObject()) {
        return std::nullopt;
    }
    const Json::Value& v = object[name];
    if (v.isInt64()) {
        return v.asInt64();
    }
    // Fractions are cut towards zero, so 3.7 gives 3. The bound lies below 2^63, about 9.22e18, so
    // the cast cannot overflow.
    if (v.isDouble() && std::isfinite(v.asDouble()) && std::fabs(v.asDouble()) < 9.0e18) {
        return static_cast<std::int64_t>(v.asDouble());
    }
    return std::nullopt;
}

std::optional<double> NumberMember(const Json::Value& object, const char* name) {
    if (!object.isObject()) {
        return std::nullopt;
    }
    const Json::Value& v = object[name];
    if (v.isNumeric() && !v.isBool() && std::isfinite(v.asDouble())) {
        return v.asDouble();
    }
    return std::nullopt;
}

std::optional<bool> BoolMember(const Json::Value& object, const char* name) {
    if (!object.isObject()) {
        return std::nullopt;
    }
    const Json::Value& v = object[name];
    if (v.isBool()) {
        return v.asBool();
    }
    return std::nullopt;
}

// Rounding matters because 19.99 * 100.0 comes out slightly below 1999, and a plain cast would
// give 1998. Values that are not finite or lie beyond 1.0e13 become 0, which keeps the product
// within 64 bits.
std::int64_t ToCents(double units) {
    if (!std::isfinite(units) || std::fabs(units) > 1.0e13) {
        return 0;
    }
    return std::llround(units * 100.0);
}

double FromCents(std::int64_t cents) {
    return static_cast<double>(cents) / 100.0;
}

}  // namespace tvl::sim
