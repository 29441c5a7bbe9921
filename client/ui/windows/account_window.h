// What the account windows (log-in, registration, reset, personal center, add-sub-account) share
// on top of the framework's Window: message boxes over the window, page values, texts on their
// way to the workers, focus on a field, and Enter as a submit key. Each gets the context and the
// workers' environment from its opener (ClientLink) and starts its workers with them.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/framework/window.h"
#include "client/ui/windows/client_link.h"

namespace tvl::ui {

class AccountWindow : public Window {
public:
    AccountWindow(WindowSystem& system, const WindowClass& cls, ClientLink client,
                  const CXMLDocument* pack)
        : Window(system, cls, client.context, pack), env_(client.env) {}

    // Runs a message box with `utf8` over this window (490 x 330, modal): 1 when OK was
    // pressed. A box that closes with wParam 1 closes this window with wParam 1 too (the
    // framework passes the close on).
    int ShowMessage(std::string_view utf8);

protected:
    // A control's value as the page has it (UTF-8).
    static std::string ValueOf(const Element& control) { return control.value(); }
    // `utf8` in the ANSI code page for a worker; when the code page cannot hold it, the box
    // "输入内容含有无法使用的字符" is shown, `field` gets the focus and nothing is returned.
    std::optional<std::string> AnsiFor(std::string_view utf8, const Element& field);
    // The values of `fields` for a worker, in order, through AnsiFor; nothing when one of them
    // is refused.
    std::optional<std::vector<std::string>> AnsiValues(const std::vector<Element>& fields);
    // Shows a failed check's text (a message box; a dialog may show it on its page instead)
    // and puts the focus on the field it is about.
    virtual void Refuse(std::string_view utf8, const Element& field);
    // Keyboard focus on `field` (nothing for a null or disabled one).
    void FocusField(const Element& field);
    // The first field with an empty value gets the focus; `otherwise` when all are filled.
    void FocusFirstEmpty(const std::vector<Element>& fields, const Element& otherwise);

    // Enter released in one of `fields` after it was pressed there (a key-up alone, say the
    // one after Enter closed a message box over this window, is not a submit).
    bool EnterReleasedIn(const KeyEventParams& params, const std::vector<Element>& fields);

    // What the window hands the windows it opens.
    ClientLink client() const { return {context_, env_}; }

    const service::WorkerEnv* env_;

private:
    Element enterPressedOn_;
};

}  // namespace tvl::ui
