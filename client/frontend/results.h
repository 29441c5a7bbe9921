// Reading a worker's result message as a window does: its result flag and its text. The core's
// texts are in the ANSI code page; front ends show UTF-8. Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/message_queue.h"

namespace tvl::frontend {

// An ANSI code page text (the core's texts, the context's values) as UTF-8.
std::string Utf8(std::string_view ansi);
// A page's UTF-8 text in the ANSI code page, or nothing when the code page cannot hold all of it
// (the conversion would drop those characters silently and send something else).
std::optional<std::string> ExactAnsi(std::string_view utf8);

// The result flag and text of a result message (the text as UTF-8).
inline bool Succeeded(const platform::Message& m) {
    return m.wParam != 0;
}
std::string TextOf(const platform::Message& m);
// The message's text, or `fallback` when it has none (a window's default text).
std::string TextOr(const platform::Message& m, std::string_view fallback);

}  // namespace tvl::frontend
