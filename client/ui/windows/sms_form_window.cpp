#include "client/ui/windows/sms_form_window.h"

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/frontend/results.h"
#include "client/service/account.h"
#include "client/service/catalogue.h"
#include "platform/log.h"

namespace tvl::ui {

using namespace frontend;

SmsFormWindow::SmsFormWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack,
                             const Setup& setup)
    : AccountWindow(system, *FindWindowClass(setup.className), client, pack), setup_(setup) {}

void SmsFormWindow::OnCreate() {
    name_ = Find("name");
    code_ = Find("code");
    yanzhengma_ = Find("yanzhengma");
    submit_ = Find(setup_.submitId);
    back_ = Find("back");
    close_ = Find("close");
    countdown_.bind(yanzhengma_);
    BindFields();
    FocusFirstEmpty(Fields(), submit_);
}

bool SmsFormWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                               std::uint32_t /*reason*/) {
    if (event != kHyperlinkClickHandled || !target) {
        return false;
    }
    if (target == yanzhengma_) {
        requestCode();
    } else if (target == submit_) {
        if (!busy_) {
            Submit();
        }
    } else if (target == back_) {
        PostClose(1, 1);
    } else if (target == close_) {
        PostClose(0, 0);
    } else {
        return false;
    }
    return true;
}

bool SmsFormWindow::handleKey(const KeyEventParams& params) {
    if (!EnterReleasedIn(params, Fields())) {
        return false;
    }
    if (!busy_) {
        Submit();
    }
    return true;
}

void SmsFormWindow::requestCode() {
    if (countdown_.running() || context_ == nullptr) {
        return;
    }
    const std::string mobile = ValueOf(name_);
    if (const CheckResult bad = CheckCodeRequest(mobile)) {
        Refuse(*bad, name_);
        return;
    }
    auto ansi = AnsiFor(mobile, name_);
    if (!ansi) {
        return;
    }
    platform::DebugLogF("%.*s: code requested", static_cast<int>(windowClass().name.size()),
                        windowClass().name.data());
    countdown_.start();
    StartCodeRequest(std::move(*ansi));
    FocusField(code_);
}

void SmsFormWindow::BeginSubmit() {
    busy_ = true;
    submit_.setState(kStateDisabled, 0);
    platform::DebugLogF("%.*s: submit started", static_cast<int>(windowClass().name.size()),
                        windowClass().name.data());
}

std::intptr_t SmsFormWindow::OnMessage(platform::Message& msg) {
    if (msg.id == setup_.codeResult) {
        onCodeResult(msg);
    } else if (msg.id == setup_.submitResult) {
        onSubmitResult(msg);
    }
    return 0;
}

void SmsFormWindow::OnTimer(std::uintptr_t timerId) {
    countdown_.onTimer(timerId);
}

void SmsFormWindow::onCodeResult(const platform::Message& msg) {
    if (Succeeded(msg)) {
        return;  // the countdown runs on; the code's id is in the context
    }
    countdown_.reset();
    ShowMessage(TextOr(msg, texts::kCodeFailed));
    FocusField(name_);
}

void SmsFormWindow::onSubmitResult(const platform::Message& msg) {
    busy_ = false;
    submit_.setState(0, kStateDisabled);
    platform::DebugLogF("%.*s: submit result %d", static_cast<int>(windowClass().name.size()),
                        windowClass().name.data(), Succeeded(msg) ? 1 : 0);
    if (Succeeded(msg)) {
        // The number and password are in the context: the log-in reports to the main window.
        service::StartWorker(&service::LoginWorker, system().mainWindow(), context_, *env_,
                             service::FailureReplyFor(core::UM_LOGIN_RESULT, service::req::kLogin));
        PostClose(0, 0);
        return;
    }
    ShowMessage(TextOr(msg, setup_.submitFailed));
}

}  // namespace tvl::ui
