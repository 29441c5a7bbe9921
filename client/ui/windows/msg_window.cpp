#include "client/ui/windows/msg_window.h"

#include "platform/codepage.h"

namespace tvl::ui {

namespace {

// Line breaks as the page shows them ("pre-wrap"): CR LF and lone CR become LF.
std::string NormaliseBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

CMsgWindow::CMsgWindow(WindowSystem& system, const CXMLDocument* pack, std::string text,
                       core::ClientContext* context)
    : Window(system, *FindWindowClass("tvlMsg"), context, pack), text_(std::move(text)) {}

bool CMsgWindow::IsPaymentConfirmation(std::string_view ansiText) {
    const std::string buy = platform::Utf8ToAnsi("购买");
    const std::string pay = platform::Utf8ToAnsi("需要支付");
    return ansiText.find(buy) != std::string_view::npos &&
           ansiText.find(pay) != std::string_view::npos;
}

void CMsgWindow::OnCreate() {
    ok_ = Find("okbtn");
    close_ = Find("closebtn");
    msg_ = Find("msg");
    // As text, never as markup: the service's messages end up here.
    msg_.setText(NormaliseBreaks(platform::AnsiToUtf8(text_)));
    if (IsPaymentConfirmation(text_)) {
        ok_.setClass("btn_ok btn_zhifu");
        ok_.setAttribute("aria-label", "确定支付");
    } else if (ok_ && view() != nullptr) {
        view()->setFocus(ok_);  // Enter is OK
    }
}

bool CMsgWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                            std::uint32_t /*reason*/) {
    if (event != kHyperlinkClickHandled || !target) {
        return false;
    }
    if (target != ok_ && target != close_) {
        return false;
    }
    if (!acted_) {
        acted_ = true;
        PostClose(0, target == ok_ ? 1 : 0);
    }
    return true;
}

int ShowMessageBox(Window& owner, const CXMLDocument* pack, std::string_view text,
                   core::ClientContext* context) {
    CMsgWindow box(owner.system(), pack, std::string(text), context);
    const ModalResult result =
        RunModal(owner, box, Rect{0, 0, CMsgWindow::kSize.x, CMsgWindow::kSize.y});
    return result.end == ModalResult::End::Closed && result.lParam == 1 ? 1 : 0;
}

}  // namespace tvl::ui
