#include "client/ui/windows/register_window.h"

#include "client/core/messages.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/service/account.h"

namespace tvl::ui {

using namespace frontend;

CRegisterWindow::CRegisterWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack)
    : SmsFormWindow(system, client, pack,
                    {"tvlRegister", "register", core::UM_REGISTER_CODE_RESULT,
                     core::UM_SIGNUP_RESULT, texts::kSignupFailed}) {}

void CRegisterWindow::BindFields() {
    password_ = Find("password");
}

void CRegisterWindow::StartCodeRequest(std::string mobileAnsi) {
    service::RequestSignupCodeAsync(*context_, *env_, std::move(mobileAnsi), id());
}

void CRegisterWindow::Submit() {
    if (context_ == nullptr) {
        return;
    }
    const std::string mobile = ValueOf(name_);
    const std::string password = ValueOf(password_);
    const std::string code = ValueOf(code_);
    if (const CheckResult bad = CheckSignup(mobile, password, code)) {
        const Element& field = *bad == texts::kMobile11    ? name_
                               : *bad == texts::kPassword6 ? password_
                                                           : code_;
        Refuse(*bad, field);
        return;
    }
    auto ansi = AnsiValues({name_, password_, code_});
    if (!ansi) {
        return;
    }
    BeginSubmit();
    service::SignupAsync(*context_, *env_, (*ansi)[0], (*ansi)[1], (*ansi)[2], id());
}

}  // namespace tvl::ui
