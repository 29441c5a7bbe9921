#include "client/ui/windows/find_pwd_window.h"

#include "client/core/messages.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/service/account.h"

namespace tvl::ui {

using namespace frontend;

CFindPwdWindow::CFindPwdWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack)
    : SmsFormWindow(system, client, pack,
                    {"tvlFindPwd", "findpwd", core::UM_RESET_CODE_RESULT, core::UM_RESET_RESULT,
                     texts::kResetFailed}) {}

void CFindPwdWindow::BindFields() {
    password_ = Find("password");
    pwd_ = Find("pwd");
}

void CFindPwdWindow::StartCodeRequest(std::string mobileAnsi) {
    service::RequestResetCodeAsync(*context_, *env_, std::move(mobileAnsi), id());
}

void CFindPwdWindow::Submit() {
    if (context_ == nullptr) {
        return;
    }
    const std::string mobile = ValueOf(name_);
    const std::string password = ValueOf(password_);
    const std::string repeated = ValueOf(pwd_);
    const std::string code = ValueOf(code_);
    // The code is checked before the passwords.
    if (const CheckResult bad = CheckReset(mobile, password, repeated, code)) {
        Element field = pwd_;
        if (*bad == texts::kMobile11Reset) {
            field = name_;
        } else if (*bad == texts::kCodeMissing) {
            field = code_;
        } else if (*bad == texts::kPassword6 && CharacterCount(password) < 6) {
            field = password_;
        }
        Refuse(*bad, field);
        return;
    }
    auto ansi = AnsiValues({name_, password_, code_});
    if (!ansi) {
        return;
    }
    BeginSubmit();
    service::ResetPasswordAsync(*context_, *env_, (*ansi)[0], (*ansi)[1], (*ansi)[2], id());
}

}  // namespace tvl::ui
