// The notification-area icon on a GTK desktop: an Ayatana AppIndicator when a
// StatusNotifierWatcher is on the session bus, else a GtkStatusIcon on X11, else none
// (TAVRINNET_TRAY overrides). Pictures come from the program's private icon theme.
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "client/ui/framework/tray.h"

namespace tvl::ui {

// Whether some process owns org.kde.StatusNotifierWatcher on the session bus (false without a
// session bus).
bool StatusNotifierWatcherOnBus();

// The folder of the private icon theme the build renders the pictures into.
std::string DefaultTrayThemeDir();

// Makes the tray the desktop supports. Clicks (status icon only) become `callbackMessage` to
// `window`; the AppIndicator shows the menu given to setMenu instead.
std::unique_ptr<TrayIcon> MakeTray(platform::WindowId window, std::uint32_t callbackMessage,
                                   int picture, const std::string& themeDir);

}  // namespace tvl::ui
