#include "client/ui/windows/login_window.h"

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/frontend/results.h"
#include "client/service/account.h"
#include "platform/log.h"

namespace tvl::ui {

using namespace frontend;

CLoginWindow::CLoginWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack)
    : AccountWindow(system, *FindWindowClass("tvlLogin"), client, pack) {}

void CLoginWindow::OnCreate() {
    name_ = Find("name");
    password_ = Find("password");
    login_ = Find("login");
    register_ = Find("register");
    findpwd_ = Find("findpwd");
    close_ = Find("close");
    overlay_ = Find("page-other");
    if (context_ != nullptr) {
        name_.setValue(Utf8(context_->userName.get()));
        password_.setValue(Utf8(context_->password.get()));
    }
    FocusFirstEmpty({name_, password_}, login_);
}

bool CLoginWindow::OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                              std::uint32_t /*reason*/) {
    if (event != kHyperlinkClickHandled || !target) {
        return false;
    }
    if (target == login_) {
        logIn(true);
    } else if (target == register_) {
        PostClose(0, 1);
    } else if (target == findpwd_) {
        PostClose(0, 2);
    } else if (target == close_) {
        PostClose(0, 0);
    } else {
        return false;
    }
    return true;
}

bool CLoginWindow::handleKey(const KeyEventParams& params) {
    // Enter in the password field logs in as it stands (no checks); in the number field it is
    // the log-in link.
    const bool inPassword = params.target == password_;
    if (!EnterReleasedIn(params, {name_, password_})) {
        return false;
    }
    logIn(!inPassword);
    return true;
}

void CLoginWindow::logIn(bool checked) {
    if (busy_ || context_ == nullptr) {
        platform::DebugLog("CLoginWindow: log-in ignored while one runs");
        return;
    }
    const std::string mobile = ValueOf(name_);
    const std::string password = ValueOf(password_);
    if (checked) {
        if (const CheckResult bad = CheckLogin(mobile, password)) {
            Refuse(*bad, *bad == texts::kMobile11 ? name_ : password_);
            return;
        }
    }
    const auto ansi = AnsiValues({name_, password_});
    if (!ansi) {
        return;
    }
    platform::DebugLogF("CLoginWindow: log-in started (checked %d)", checked ? 1 : 0);
    busy_ = true;
    overlay_.setClass("show");
    service::LoginAsync(*context_, *env_, (*ansi)[0], (*ansi)[1], id());
}

std::intptr_t CLoginWindow::OnMessage(platform::Message& msg) {
    if (msg.id == core::UM_LOGIN_RESULT) {
        onResult(msg);
    }
    return 0;
}

void CLoginWindow::onResult(const platform::Message& msg) {
    busy_ = false;
    overlay_.setClass("hide");
    platform::DebugLogF("CLoginWindow: log-in result %d", Succeeded(msg) ? 1 : 0);
    if (Succeeded(msg)) {
        // A notice of the service comes first, then the account is saved.
        if (const std::string notice = TextOf(msg); !notice.empty()) {
            ShowMessage(notice);
        }
        context_->SaveCredentials();
        PostClose(0, 0);
        return;
    }
    ShowMessage(TextOr(msg, texts::kLoginFailed));
    FocusField(password_);
}

}  // namespace tvl::ui
