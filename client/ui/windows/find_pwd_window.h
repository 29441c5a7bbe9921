// The password-reset window ("findpwd.html", 670 x 500): number, SMS code and the new password
// twice; the reset logs the account in with the new password for the main window.
// UI thread only.
#pragma once

#include "client/ui/windows/sms_form_window.h"

namespace tvl::ui {

class CFindPwdWindow : public SmsFormWindow {
public:
    CFindPwdWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack);

protected:
    void BindFields() override;
    void StartCodeRequest(std::string mobileAnsi) override;
    void Submit() override;
    std::vector<Element> Fields() const override { return {name_, code_, password_, pwd_}; }

private:
    Element password_, pwd_;
};

}  // namespace tvl::ui
