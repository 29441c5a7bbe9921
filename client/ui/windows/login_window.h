// The log-in window ("login.html", 670 x 500): the saved account filled in, the local checks,
// the log-in worker under the "登录中..." overlay, and its result. Closes with (0, 1) for the
// registration window, (0, 2) for the reset window, (0, 0) when closed or logged in.
//
// While a log-in runs, further submits (click or Enter) are ignored: two log-ins at once could
// leave the session of one and the sid of the other saved. Close and Escape still work.
// UI thread only.
#pragma once

#include "client/ui/windows/account_window.h"

namespace tvl::ui {

class CLoginWindow : public AccountWindow {
public:
    CLoginWindow(WindowSystem& system, ClientLink client, const CXMLDocument* pack);

    // A log-in worker runs (the overlay is shown).
    bool busy() const { return busy_; }

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;
    bool handleKey(const KeyEventParams& params) override;
    std::intptr_t OnMessage(platform::Message& msg) override;

private:
    // Starts the log-in; `checked` applies the number and password checks first.
    void logIn(bool checked);
    void onResult(const platform::Message& msg);

    Element name_, password_, login_, register_, findpwd_, close_, overlay_;
    bool busy_ = false;
};

}  // namespace tvl::ui
