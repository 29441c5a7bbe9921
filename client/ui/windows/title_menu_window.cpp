#include "client/ui/windows/title_menu_window.h"

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/updater_start.h"
#include "client/ui/windows/menu_keys.h"
#include "platform/endpoints.h"
#include "platform/shell_open.h"

namespace tvl::ui {

CTitleMenuWindow::CTitleMenuWindow(WindowSystem& system, const CXMLDocument* pack,
                                   core::ClientContext* context)
    : Window(system, *FindWindowClass("tvlTitleMenu"), context, pack) {}

void CTitleMenuWindow::OnCreate() {
    autorun_ = Find("autorun");
    check_ = Find("autoruncheck");
    about_ = Find("about");
    help_ = Find("help");
    changeUser_ = Find("changeuser");
    update_ = Find("update");
    showAutorun(core::IsAutorunEnabled());
}

void CTitleMenuWindow::showAutorun(bool on) {
    check_.setClass(on ? "show" : "hide");
    autorun_.setAttribute("aria-checked", on ? "true" : "false");
}

bool CTitleMenuWindow::handleKey(const KeyEventParams& params) {
    const Element items[] = {update_, autorun_, about_, help_, changeUser_};
    return view() != nullptr && MoveMenuFocus(*view(), params, items);
}

void CTitleMenuWindow::toggleAutorun() {
    // The picture says what the user saw: the toggle follows it, not a second look-up.
    const bool on = check_.attributeOr("class", "") == "show";
    core::SetAutorun(!on);
    showAutorun(!on);
}

bool CTitleMenuWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                                  std::uint32_t /*reason*/) {
    if (event != kButtonPressHandled || !target) {
        return false;
    }
    const bool known = target == update_ || target == about_ || target == autorun_ ||
                       target == help_ || target == changeUser_;
    if (!known) {
        return false;
    }
    if (acted_) {
        return true;
    }
    acted_ = true;
    // The close goes first: the about box and the log-in chain open over the owner and must run
    // after this menu's loop has ended, not inside it.
    PostClose(0, 0);
    if (target == update_) {
        core::StartUpdater();
    } else if (target == about_) {
        platform::PostMessage(owner(), core::UM_SHOW_ABOUT, 0);
    } else if (target == autorun_) {
        toggleAutorun();
    } else if (target == help_) {
        platform::OpenUrl(platform::SiteAddress(platform::CurrentEndpoints().helpUrl, kHelpPath));
    } else if (target == changeUser_) {
        platform::PostMessage(owner(), core::UM_CHANGE_USER, 0);
    }
    return true;
}

Rect TitleMenuRect(Point cursor) {
    const Point size = CTitleMenuWindow::kSize;
    return Rect{cursor.x - size.x, cursor.y, cursor.x, cursor.y + size.y};
}

void RunTitleMenu(Window& owner, const CXMLDocument* pack, core::ClientContext* context) {
    CTitleMenuWindow menu(owner.system(), pack, context);
    RunModal(owner, menu, TitleMenuRect(owner.system().backend().cursorPosition()),
             Placement::AsGiven);
}

}  // namespace tvl::ui
