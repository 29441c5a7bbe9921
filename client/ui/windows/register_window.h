// The registration window ("register.html", 670 x 500): number, password and SMS code; the
// registration logs the new account in for the main window. UI thread only.
#pragma once

#include "client/ui/windows/sms_form_window.h"

namespace tvl::ui {

class CRegisterWindow : public SmsFormWindow {
public:
    CRegisterWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack);

protected:
    void BindFields() override;
    void StartCodeRequest(std::string mobileAnsi) override;
    void Submit() override;
    std::vector<Element> Fields() const override { return {name_, password_, code_}; }

private:
    Element password_;
};

}  // namespace tvl::ui
