// The about box: the product name, "PC版" and the client's version (the page is generated with
// the build's version), and the close link.
#pragma once

#include <cstdint>

#include "client/ui/framework/window.h"

namespace tvl::ui {

class CAboutWindow : public Window {
public:
    static constexpr Point kSize{555, 275};

    CAboutWindow(WindowSystem& system, const CXMLDocument* pack, core::ClientContext* context);

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;

private:
    Element close_;
};

// Runs the about box over `owner` (the main window, on UM_SHOW_ABOUT).
void RunAboutWindow(Window& owner, const CXMLDocument* pack, core::ClientContext* context);

}  // namespace tvl::ui
