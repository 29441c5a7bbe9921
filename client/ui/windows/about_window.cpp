#include "client/ui/windows/about_window.h"

namespace tvl::ui {

CAboutWindow::CAboutWindow(WindowSystem& system, const CXMLDocument* pack,
                           core::ClientContext* context)
    : Window(system, *FindWindowClass("tvlAbout"), context, pack) {}

void CAboutWindow::OnCreate() {
    close_ = Find("close");
}

bool CAboutWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                              std::uint32_t /*reason*/) {
    if (event != kHyperlinkClickHandled || !target || target != close_) {
        return false;
    }
    PostClose(0, 0);
    return true;
}

void RunAboutWindow(Window& owner, const CXMLDocument* pack, core::ClientContext* context) {
    CAboutWindow about(owner.system(), pack, context);
    RunModal(owner, about, Rect{0, 0, CAboutWindow::kSize.x, CAboutWindow::kSize.y});
}

}  // namespace tvl::ui
