#include "client/ui/windows/add_zzh_window.h"

#include "client/billing/share.h"
#include "client/core/messages.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/frontend/results.h"
#include "platform/log.h"

namespace tvl::ui {

using namespace frontend;

CAddZzhWindow::CAddZzhWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack)
    : AccountWindow(system, *FindWindowClass("tvlAddZzh"), client, pack) {}

void CAddZzhWindow::OnCreate() {
    closebtn_ = Find("closebtn");
    addzzh_ = Find("addzzh");
    getcode_ = Find("getcode");
    phonenum_ = Find("phonenum");
    validcode_ = Find("validcode");
    layer_ = Find("layer");
    addzzhinfo_ = Find("addzzhinfo");
    countdown_.bind(getcode_);
    addzzh_.setState(kStateDisabled, 0);
    FocusField(phonenum_);
}

bool CAddZzhWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                               std::uint32_t /*reason*/) {
    if (!target) {
        return false;
    }
    if (event == kHyperlinkClickHandled && target == closebtn_) {
        PostClose(0, 0);
        return true;
    }
    if (event != kButtonPressHandled) {
        return false;
    }
    if (target == getcode_) {
        requestCode();
    } else if (target == addzzh_) {
        bind();
    } else {
        return false;
    }
    return true;
}

bool CAddZzhWindow::handleKey(const KeyEventParams& params) {
    if (!EnterReleasedIn(params, {phonenum_, validcode_})) {
        return false;
    }
    // Enter presses the button beside the field, when it can be pressed.
    if (params.target == phonenum_ && !getcode_.isDisabled()) {
        requestCode();
    } else if (params.target == validcode_ && !addzzh_.isDisabled()) {
        bind();
    }
    return true;
}

void CAddZzhWindow::Refuse(std::string_view utf8, const Element& field) {
    showInfo(utf8);
    FocusField(field);
}

void CAddZzhWindow::showInfo(std::string_view utf8, bool success) {
    addzzhinfo_.setText(utf8);
    addzzhinfo_.setClass("show");
    // The line says both "code sent" and every refusal: its colour tells which.
    addzzhinfo_.setAttribute("data-tone", success ? "success" : "error");
}

void CAddZzhWindow::setBusy(bool busy) {
    busy_ = busy;
    layer_.setClass(busy ? "shadow" : "shadow hide");
}

void CAddZzhWindow::requestCode() {
    if (busy_ || countdown_.running() || context_ == nullptr) {
        return;
    }
    const std::string mobile = ValueOf(phonenum_);
    if (const CheckResult bad = CheckShareCodeRequest(mobile)) {
        Refuse(*bad, phonenum_);
        return;
    }
    auto ansi = AnsiFor(mobile, phonenum_);
    if (!ansi) {
        return;
    }
    platform::DebugLog("CAddZzhWindow: code requested");
    setBusy(true);
    countdown_.start();
    billing::RequestShareCodeAsync(*context_, *env_, std::move(*ansi), id());
}

void CAddZzhWindow::bind() {
    if (busy_ || context_ == nullptr) {
        return;
    }
    const std::string mobile = ValueOf(phonenum_);
    const std::string code = ValueOf(validcode_);
    if (const CheckResult bad = CheckShareBind(mobile, code)) {
        Refuse(*bad, *bad == texts::kShareMobile ? phonenum_ : validcode_);
        return;
    }
    auto ansi = AnsiValues({phonenum_, validcode_});
    if (!ansi) {
        return;
    }
    platform::DebugLog("CAddZzhWindow: bind started");
    setBusy(true);
    billing::BindShareUserAsync(*context_, *env_, (*ansi)[0], (*ansi)[1], id());
}

std::intptr_t CAddZzhWindow::OnMessage(platform::Message& msg) {
    if (msg.id == core::UM_SHARE_CODE_RESULT) {
        setBusy(false);
        if (Succeeded(msg)) {
            showInfo(texts::kShareCodeSent, true);
            addzzh_.setState(0, kStateDisabled);
            FocusField(validcode_);
        } else {
            countdown_.reset();
            showInfo(TextOr(msg, texts::kShareCodeFailed));
        }
    } else if (msg.id == core::UM_SHARE_BIND_RESULT) {
        setBusy(false);
        platform::DebugLogF("CAddZzhWindow: bind result %d", Succeeded(msg) ? 1 : 0);
        if (Succeeded(msg)) {
            PostClose(0, 0);
        } else {
            showInfo(TextOr(msg, texts::kBindFailed));
        }
    }
    return 0;
}

void CAddZzhWindow::OnTimer(std::uintptr_t timerId) {
    countdown_.onTimer(timerId);
}

}  // namespace tvl::ui
