// The display without a screen: windows are records (shown, title, damage), the form is painted
// into an image surface on request, dialogs are answered from a script, and the platform loop is
// pumped directly. Tests drive input through Form's input calls.
//
// UI thread only.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "controls/forms/display.h"

namespace tvl::controls::forms {

struct HeadlessWindowState {
    bool visible = false;
    std::string title;
    bool keepAbove = false;
    bool maximized = false;
    int moveDrags = 0;
    std::string tooltip;
    std::vector<std::pair<Rect, DamageKind>> damage;
};

class HeadlessDisplay : public Display, public Dialogs {
public:
    explicit HeadlessDisplay(platform::MessageLoop& loop) : loop_(loop) {}

    platform::MessageLoop& loop() override { return loop_; }
    std::unique_ptr<FormWindow> createWindow(Form& form) override;
    Dialogs& dialogs() override { return *this; }
    void processMessages() override;
    bool runUntil(const std::function<bool()>& done) override;

    // The window record of a form (valid while the form lives).
    static HeadlessWindowState& State(Form& form);
    // Paints the form at `scale` into a new ARGB32 surface (the caller destroys it).
    static cairo_surface_t* Snapshot(Form& form, double scale = 1.0);

    // The dialog script: answers taken in order; a dialog without an answer gets Cancel/nothing.
    std::deque<DialogResult> messageBoxAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    struct Shown {
        std::string kind;  // "message" or "folder"
        std::string text;
        std::string caption;
        MessageBoxIcon icon = MessageBoxIcon::None;
    };
    std::vector<Shown> shownDialogs;

    DialogResult messageBox(Form* owner, const std::string& text, const std::string& caption,
                            MessageBoxIcon icon, MessageBoxButtons buttons) override;
    std::optional<std::string> selectFolder(Form* owner, const std::string& title) override;

private:
    platform::MessageLoop& loop_;
};

}  // namespace tvl::controls::forms
