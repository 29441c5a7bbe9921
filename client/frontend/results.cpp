#include "client/frontend/results.h"

#include "client/core/messages.h"
#include "platform/codepage.h"

namespace tvl::frontend {

std::string Utf8(std::string_view ansi) {
    return platform::AnsiToUtf8(ansi);
}

std::optional<std::string> ExactAnsi(std::string_view utf8) {
    std::string ansi = platform::Utf8ToAnsi(utf8);
    if (platform::AnsiToUtf8(ansi) != utf8) {
        return std::nullopt;
    }
    return ansi;
}

std::string TextOf(const platform::Message& m) {
    return Utf8(core::MessageTextOf(m));
}

std::string TextOr(const platform::Message& m, std::string_view fallback) {
    std::string text = TextOf(m);
    return text.empty() ? std::string(fallback) : text;
}

}  // namespace tvl::frontend
