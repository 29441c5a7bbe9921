#include "client/ui/windows/cesu_window.h"

#include "platform/endpoints.h"
#include "platform/log.h"
#include "platform/shell_open.h"

namespace tvl::ui {

CCeSuWindow::CCeSuWindow(WindowSystem& system, const CXMLDocument* pack,
                         core::ClientContext* context)
    : Window(system, *FindWindowClass("tvlCeSu"), context, pack) {}

void CCeSuWindow::OnCreate() {
    close_ = Find("closebtn");
    Element browser;
    if (view() != nullptr) {
        VisitElements(view()->root(), [&](const Element& e) {
            if (!browser && e.tag() == "widget" && e.attributeOr("type", "") == "webbrowser") {
                browser = e;
            }
        });
    }
    if (!browser) {
        return;
    }
    // The framework logs "CreateErr" when the view cannot be made; an address that is not a
    // web address makes none either.
    const std::string& url = platform::CurrentEndpoints().speedTestUrl;
    if (!platform::IsWebAddress(url)) {
        platform::DebugLog("CreateErr");
        return;
    }
    Navigate(browser, url);
}

bool CCeSuWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                             std::uint32_t /*reason*/) {
    if (event != kHyperlinkClickHandled || !target || target != close_) {
        return false;
    }
    PostClose(0, 0);
    return true;
}

void RunCeSuWindow(Window& owner, const CXMLDocument* pack, core::ClientContext* context) {
    CCeSuWindow window(owner.system(), pack, context);
    RunModal(owner, window, Rect{0, 0, CCeSuWindow::kSize.x, CCeSuWindow::kSize.y});
}

}  // namespace tvl::ui
