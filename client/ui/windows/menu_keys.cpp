#include "client/ui/windows/menu_keys.h"

#include <vector>

namespace tvl::ui {

bool MoveMenuFocus(HtmlView& view, const KeyEventParams& key, std::span<const Element> items) {
    if (key.type != kKeyDown || key.modifiers != 0 ||
        (key.keyCode != kKeyArrowUp && key.keyCode != kKeyArrowDown)) {
        return false;
    }
    std::vector<Element> present;
    for (const Element& item : items) {
        if (item && item.isAttached()) {
            present.push_back(item);
        }
    }
    if (present.empty()) {
        return false;
    }
    const int n = static_cast<int>(present.size());
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (present[static_cast<std::size_t>(i)] == view.focus()) {
            at = i;
        }
    }
    // From no focus, Down goes to the first item and Up to the last.
    const int step = key.keyCode == kKeyArrowDown ? 1 : -1;
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    view.setFocus(present[static_cast<std::size_t>(next)]);
    return true;
}

}  // namespace tvl::ui
