// Input from a window's page (a click, a key, a typed value, a focus change), as the renderer
// reports it. The renderer only posts it to the window's queue; the window applies it to its
// view when the loop dispatches it, never inside the toolkit's signal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/message_queue.h"

namespace tvl::ui {

inline constexpr std::uint32_t kWmClose = 0x0010;
// Above the client's UM_* range and the command-line front end's own messages.
inline constexpr std::uint32_t kWmPageInput = platform::kWmUser + 0x180;

struct PageInput : platform::MessagePayload {
    enum class Kind { Click, Key, Value, Focus };
    Kind kind = Kind::Click;
    std::uint64_t serial = 0;   // the element's data-tvl-id; 0: the root (keys) or none (focus)
    std::uint32_t keyType = 0;  // KeyEventType
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    std::string text;  // Value: the control's text as typed
};

// Posts `input` to `window`. False when the window is gone.
inline bool PostPageInput(platform::WindowId window, std::unique_ptr<PageInput> input) {
    return platform::PostMessage(window, kWmPageInput, 0, 0, std::move(input));
}

}  // namespace tvl::ui
