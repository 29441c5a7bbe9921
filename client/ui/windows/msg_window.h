// The message box: a text and an OK link over its opener. Its result is the lParam of its close:
// 1 for OK, 0 for the close link, Escape or anything else that ended the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/ui/framework/window.h"

namespace tvl::ui {

class CMsgWindow : public Window {
public:
    static constexpr Point kSize{490, 330};

    // `text` is in the ANSI code page, as the client keeps its texts.
    CMsgWindow(WindowSystem& system, const CXMLDocument* pack, std::string text,
               core::ClientContext* context);

    // The payment confirmation: the text names both a purchase and a payment due. It gets the
    // confirm-payment button and no default button.
    static bool IsPaymentConfirmation(std::string_view ansiText);

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;

private:
    std::string text_;
    Element ok_;
    Element close_;
    Element msg_;
    bool acted_ = false;  // a second press (double click) does nothing
};

// Runs a message box with `text` (ANSI) modally over `owner`: 1 when the user pressed OK, 0
// otherwise (close link, Escape, the run ended by a quit or the owner going).
int ShowMessageBox(Window& owner, const CXMLDocument* pack, std::string_view text,
                   core::ClientContext* context = nullptr);

}  // namespace tvl::ui
