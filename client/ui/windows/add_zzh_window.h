// The add-sub-account dialog ("addzzh.html", 490 x 330): the sub-account's mobile number, an SMS
// code sent to it, and the bind. The bind button stays disabled until a code request succeeded
// in this dialog; messages go to the dialog's red line "addzzhinfo", never to a message box.
//
// While a request runs (the "layer" is shown) further requests are ignored; close and Escape
// still work. UI thread only.
#pragma once

#include "client/ui/windows/account_window.h"
#include "client/ui/windows/sms_code_countdown.h"

namespace tvl::ui {

class CAddZzhWindow : public AccountWindow {
public:
    static constexpr Point kSize{490, 330};

    CAddZzhWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack);

    bool busy() const { return busy_; }
    const SmsCodeCountdown& countdown() const { return countdown_; }

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;
    bool handleKey(const KeyEventParams& params) override;
    std::intptr_t OnMessage(platform::Message& msg) override;
    void OnTimer(std::uintptr_t timerId) override;
    void Refuse(std::string_view utf8, const Element& field) override;

private:
    void requestCode();
    void bind();
    void showInfo(std::string_view utf8, bool success = false);
    void setBusy(bool busy);

    Element closebtn_, addzzh_, getcode_, phonenum_, validcode_, layer_, addzzhinfo_;
    SmsCodeCountdown countdown_{*this};
    bool busy_ = false;
};

}  // namespace tvl::ui
