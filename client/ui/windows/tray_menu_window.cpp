#include "client/ui/windows/tray_menu_window.h"

#include "client/ui/windows/menu_keys.h"
#include "client/ui/windows/tray_actions.h"

namespace tvl::ui {

CTrayMenuWindow::CTrayMenuWindow(WindowSystem& system, const CXMLDocument* pack,
                                 core::ClientContext* context, Window& main)
    : Window(system, *FindWindowClass("tvlTrayMenu"), context, pack), main_(main) {}

void CTrayMenuWindow::OnCreate() {
    items_ = {Find("showmainwnd"), Find("goweb"), Find("quit")};
}

bool CTrayMenuWindow::handleKey(const KeyEventParams& params) {
    return view() != nullptr && MoveMenuFocus(*view(), params, items_);
}

bool CTrayMenuWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                                 std::uint32_t /*reason*/) {
    if (event != kHyperlinkClickHandled || !target) {
        return false;
    }
    const std::optional<TrayAction> action = TrayActionOf(target.attributeOr("id", ""));
    if (!action) {
        return false;
    }
    if (!acted_) {
        acted_ = true;
        PostClose(0, 0);  // before the action: showing a window takes the focus from the menu
        RunTrayAction(*action, main_);
    }
    return true;
}

Rect TrayMenuRect(Point cursor) {
    const Point size = CTrayMenuWindow::kSize;
    return Rect{cursor.x - 5 - size.x, cursor.y - 5 - size.y, cursor.x - 5, cursor.y - 5};
}

void RunTrayMenu(Window& main, const CXMLDocument* pack, core::ClientContext* context) {
    Window& owner = CoveringWindow(main);
    CTrayMenuWindow menu(main.system(), pack, context, main);
    RunModal(owner, menu, TrayMenuRect(main.system().backend().cursorPosition()),
             Placement::AsGiven);
}

}  // namespace tvl::ui
