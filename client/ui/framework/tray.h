// The notification-area icon: which kind the desktop gets, the pictures it shows and the clicks
// it reports. Clicks reach the main window as its callback message (icon id in wParam, mouse
// message in lParam), as the window's queue carries every other input.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/framework/window_class.h"
#include "platform/message_queue.h"

namespace tvl::ui {

enum class TrayKind { AppIndicator, StatusIcon, None };

// The environment variable that overrides the choice: "appindicator", "statusicon", "none".
inline constexpr const char* kTrayOverrideVariable = "TAVRINNET_TRAY";

// An AppIndicator when a StatusNotifierWatcher owns its name on the session bus, else a status
// icon when the display has one, else none. A known override wins; an unknown one is ignored.
TrayKind ChooseTray(std::optional<std::string_view> override, bool watcherOnBus,
                    bool statusIconAvailable);
std::string_view TrayKindName(TrayKind kind);

// Mouse messages in lParam of the callback message.
inline constexpr std::intptr_t kTrayLeftDoubleClick = 515;
inline constexpr std::intptr_t kTrayRightPress = 516;
// The icon's id in wParam (the client has one icon).
inline constexpr std::uintptr_t kTrayIconId = 1;

// Pictures: 101 program icon, 102 on line, 103 connecting, 104 failed, 105 off line.
inline constexpr int kTrayPictureFirst = 101;
inline constexpr int kTrayPictureLast = 105;
// The icon name of a picture in the program's private icon theme ("tavrinwifi-101").
std::string TrayIconName(int picture);

// A native menu item of the AppIndicator (it reports no clicks, so its host shows this menu).
struct TrayMenuItem {
    std::string label;
    std::function<void()> activate;
};

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual TrayKind kind() const = 0;
    // Whether the desktop shows the icon now.
    virtual bool shown() const = 0;
    virtual void setPicture(int picture) = 0;
    virtual int picture() const = 0;
    // Taken away for good (the main window's close).
    virtual void remove() = 0;
    // Only the AppIndicator shows it; `activation` is the item a middle click runs.
    virtual void setMenu(std::vector<TrayMenuItem> items, std::size_t activation) = 0;
};

// Records what it was asked and acts as the user: clicks become the callback message.
class HeadlessTray : public TrayIcon {
public:
    HeadlessTray(platform::WindowId window, std::uint32_t callbackMessage, int picture);
    TrayKind kind() const override { return TrayKind::None; }
    bool shown() const override { return !removed_; }
    void setPicture(int picture) override;
    int picture() const override { return picture_; }
    void remove() override { removed_ = true; }
    void setMenu(std::vector<TrayMenuItem> items, std::size_t activation) override;

    // Every picture shown, in order (the first included).
    const std::vector<int>& pictures() const { return pictures_; }
    const std::vector<TrayMenuItem>& menu() const { return menu_; }
    // The user: false when the icon is gone (nothing is posted).
    bool doubleClick();
    bool rightPress();

private:
    bool post(std::intptr_t mouse);
    platform::WindowId window_;
    std::uint32_t message_;
    int picture_;
    bool removed_ = false;
    std::vector<int> pictures_;
    std::vector<TrayMenuItem> menu_;
};

}  // namespace tvl::ui
