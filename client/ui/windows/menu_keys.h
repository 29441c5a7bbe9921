// Up and Down in the popup menus: the focus moves to the previous or next item, wrapping.
#pragma once

#include <cstdint>
#include <span>

#include "client/ui/engine/events.h"
#include "client/ui/engine/html_view.h"

namespace tvl::ui {

inline constexpr std::uint32_t kKeyArrowUp = 38;
inline constexpr std::uint32_t kKeyArrowDown = 40;

// Handles a key event of a menu whose items are `items` (null handles skipped): true when it
// was Up or Down and moved the focus.
bool MoveMenuFocus(HtmlView& view, const KeyEventParams& key, std::span<const Element> items);

}  // namespace tvl::ui
