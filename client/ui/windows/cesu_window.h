// The speed-test window: a heading, the close link and the speed-test page (the endpoints'
// speedTestUrl) in an embedded view that shows no script dialogs, grants no permission and opens
// no windows. When the page cannot be made, "CreateErr" is logged and the heading and the close
// link still work.
#pragma once

#include <cstdint>

#include "client/ui/framework/window.h"

namespace tvl::ui {

class CCeSuWindow : public Window {
public:
    static constexpr Point kSize{540, 541};

    CCeSuWindow(WindowSystem& system, const CXMLDocument* pack, core::ClientContext* context);

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;

private:
    Element close_;
};

// Runs the speed test over `owner` (the main window opens it only while on line).
void RunCeSuWindow(Window& owner, const CXMLDocument* pack, core::ClientContext* context);

}  // namespace tvl::ui
