// What the registration and password-reset windows have in common: the number field, the SMS
// code link with its countdown, the code field, the submit link, "back" (1, 1) and "close"
// (0, 0); the code result (failure: countdown reset, the text or "注册码获取失败!"); the submit
// result (success: the log-in worker for the main window with the number and password now in
// the context, close (0, 0); failure: the text or the window's default, fields kept).
//
// While a submit runs the submit link is disabled and further submits are ignored.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/ui/windows/account_window.h"
#include "client/ui/windows/sms_code_countdown.h"

namespace tvl::ui {

class SmsFormWindow : public AccountWindow {
public:
    struct Setup {
        const char* className;          // "tvlRegister"
        const char* submitId;           // "register"
        std::uint32_t codeResult;       // UM_REGISTER_CODE_RESULT
        std::uint32_t submitResult;     // UM_SIGNUP_RESULT
        std::string_view submitFailed;  // "注册失败!"
    };

    SmsFormWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack,
                  const Setup& setup);

    bool busy() const { return busy_; }
    const SmsCodeCountdown& countdown() const { return countdown_; }

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;
    bool handleKey(const KeyEventParams& params) override;
    std::intptr_t OnMessage(platform::Message& msg) override;
    void OnTimer(std::uintptr_t timerId) override;

    // The window's own parts: its fields after the common ones, its code starter, its submit
    // (checks, then StartSubmit or nothing).
    virtual void BindFields() = 0;
    virtual void StartCodeRequest(std::string mobileAnsi) = 0;
    virtual void Submit() = 0;
    // Fields in visual order, for the first focus and Enter.
    virtual std::vector<Element> Fields() const = 0;

    // Marks the submit as running (link disabled); the caller then starts its worker.
    void BeginSubmit();

    Element name_, code_, yanzhengma_, submit_, back_, close_;

private:
    void requestCode();
    void onCodeResult(const platform::Message& msg);
    void onSubmitResult(const platform::Message& msg);

    Setup setup_;
    SmsCodeCountdown countdown_{*this};
    bool busy_ = false;
};

}  // namespace tvl::ui
