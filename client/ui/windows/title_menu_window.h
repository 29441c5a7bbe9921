// The title menu of the main window's header: autorun (with its check), about, help and change
// user; "update" is recognised too (the page shows it once the updater ships). One action, then
// it closes; it also closes when it loses the focus.
#pragma once

#include <cstdint>

#include "client/ui/framework/window.h"

namespace tvl::ui {

inline constexpr const char* kHelpPath = "/tavrinnet/pc/help/index.html";

class CTitleMenuWindow : public Window {
public:
    static constexpr Point kSize{180, 142};

    CTitleMenuWindow(WindowSystem& system, const CXMLDocument* pack, core::ClientContext* context);

    bool handleKey(const KeyEventParams& params) override;

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;

private:
    void toggleAutorun();
    void showAutorun(bool on);

    Element autorun_;
    Element check_;
    Element about_;
    Element help_;
    Element changeUser_;
    Element update_;
    bool acted_ = false;
};

// The menu's rectangle for the menu button pressed at `cursor`: 180 × 142, its top right corner
// at the cursor (RunModal keeps it inside the work area).
Rect TitleMenuRect(Point cursor);

// Runs the title menu at the cursor over `owner` (the main window). UM_SHOW_ABOUT and
// UM_CHANGE_USER reach the owner after the menu's run has ended.
void RunTitleMenu(Window& owner, const CXMLDocument* pack, core::ClientContext* context);

}  // namespace tvl::ui
