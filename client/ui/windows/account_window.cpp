#include "client/ui/windows/account_window.h"

#include "client/frontend/input_checks.h"
#include "client/frontend/results.h"
#include "client/ui/windows/msg_window.h"
#include "platform/codepage.h"

namespace tvl::ui {

int AccountWindow::ShowMessage(std::string_view utf8) {
    return ShowMessageBox(*this, pack_, platform::Utf8ToAnsi(utf8), context_);
}

std::optional<std::string> AccountWindow::AnsiFor(std::string_view utf8, const Element& field) {
    auto ansi = frontend::ExactAnsi(utf8);
    if (!ansi) {
        Refuse(frontend::texts::kUnusableCharacters, field);
    }
    return ansi;
}

std::optional<std::vector<std::string>> AccountWindow::AnsiValues(
    const std::vector<Element>& fields) {
    std::vector<std::string> values;
    for (const Element& field : fields) {
        auto ansi = AnsiFor(ValueOf(field), field);
        if (!ansi) {
            return std::nullopt;
        }
        values.push_back(std::move(*ansi));
    }
    return values;
}

void AccountWindow::Refuse(std::string_view utf8, const Element& field) {
    ShowMessage(utf8);
    FocusField(field);
}

void AccountWindow::FocusField(const Element& field) {
    if (isAlive()) {
        FocusElement(field);
    }
}

void AccountWindow::FocusFirstEmpty(const std::vector<Element>& fields, const Element& otherwise) {
    for (const Element& field : fields) {
        if (field && field.value().empty()) {
            FocusField(field);
            return;
        }
    }
    FocusField(otherwise);
}

bool AccountWindow::EnterReleasedIn(const KeyEventParams& params,
                                    const std::vector<Element>& fields) {
    if ((params.type & kSinking) != 0 || params.keyCode != kKeyEnter) {
        return false;
    }
    bool inField = false;
    for (const Element& field : fields) {
        inField = inField || (field && params.target == field);
    }
    if (params.type == kKeyDown) {
        enterPressedOn_ = inField ? params.target : Element();
        return false;
    }
    if (params.type != kKeyUp) {
        return false;
    }
    const bool pressedHere = inField && enterPressedOn_ == params.target;
    enterPressedOn_ = Element();
    return pressedHere;
}

}  // namespace tvl::ui
