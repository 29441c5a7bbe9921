// The tray menu: "showmainwnd", "goweb" and "quit" (links), opened by a right click on the tray
// icon over the window that covers the main window. One action, then it closes; it also closes
// when it loses the focus.
#pragma once

#include <array>
#include <cstdint>

#include "client/ui/framework/window.h"

namespace tvl::ui {

class CTrayMenuWindow : public Window {
public:
    static constexpr Point kSize{180, 108};

    // `main` is the main window the actions are about.
    CTrayMenuWindow(WindowSystem& system, const CXMLDocument* pack, core::ClientContext* context,
                    Window& main);

    bool handleKey(const KeyEventParams& params) override;

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;

private:
    Window& main_;
    std::array<Element, 3> items_;
    bool acted_ = false;
};

// The menu's rectangle for a right click at `cursor`: 180 × 108, ending 5 pixels above and left
// of it (RunModal keeps it inside the work area).
Rect TrayMenuRect(Point cursor);

// Runs the tray menu at the cursor over the window covering `main`.
void RunTrayMenu(Window& main, const CXMLDocument* pack, core::ClientContext* context);

}  // namespace tvl::ui
