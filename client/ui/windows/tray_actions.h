// The tray menu's three actions, shared by the tray menu window and the native menu of an
// AppIndicator tray (which reports no clicks, so the main window hands it these items).
#pragma once

#include <optional>
#include <string_view>

#include "client/ui/framework/window.h"

namespace tvl::ui {

enum class TrayAction {
    ShowMainWindow,  // "showmainwnd"
    GoWeb,           // "goweb"
    Quit,            // "quit"
};

// The action of the tray menu's item `id`; none for any other id.
std::optional<TrayAction> TrayActionOf(std::string_view id);

// The window the user sees over the main window: the innermost modal child (menus skipped), or
// the main window itself when none runs.
Window& CoveringWindow(Window& main);

// ShowMainWindow: the main window shown, then the window covering it shown, raised and focused.
// GoWeb: the home page in the default browser. Quit: the log flushed and the process ended at
// once with status 0 (no clean-up: no static destructors racing live workers, the tray icon and
// the settings left as they are).
void RunTrayAction(TrayAction action, Window& main);

}  // namespace tvl::ui
