// TUpdateHint_Frm: the update prompt. A frameless, centred, keep-above 493 × 387 form titled
// "自动升级" that shows the downloaded default version and its release notes (read from
// "updateTemp/default/DefaultUpdateComplete.ini" of the per-user folder, "@" breaking lines)
// and asks to install now. Enter or "马上升级" accepts; Escape, "以后再说", the close button and
// the window manager's close decline. Pressing the title band or the labels drags the window.
//
// Loop thread only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "controls/forms/form.h"
#include "controls/forms/form_controls.h"
#include "controls/kiv_button.h"

namespace tvl::updater {

inline constexpr int kHintWidth = 493;
inline constexpr int kHintHeight = 387;
inline constexpr std::string_view kHintTitle = "自动升级";

// The notes split at every "@", empty pieces dropped.
std::vector<std::string> NoteLines(std::string_view notes);

class TUpdateHint_Frm : public controls::forms::Form {
public:
    TUpdateHint_Frm(controls::forms::Display& display, std::filesystem::path userDir);

    controls::forms::TImage* W = nullptr;
    controls::forms::TLabel* Label1 = nullptr;
    controls::forms::TLabel* Label2 = nullptr;
    controls::forms::TMemo* RzMemo1 = nullptr;
    controls::TKivButton* KivButton1 = nullptr;  // 马上升级
    controls::TKivButton* KivButton2 = nullptr;  // 以后再说
    controls::TKivButton* KivButton3 = nullptr;  // close

    bool accepted() const { return accepted_; }

private:
    void FormCreate();
    void Kiv_Btn_YESClick();
    void KivButton2Click();
    void KivButton6Click();
    bool FormKeyDown(controls::forms::Key key);
    void WMouseDown(controls::MouseButton button);

    std::filesystem::path userDir_;
    bool accepted_ = false;
};

}  // namespace tvl::updater
