/*
 * Stands in for a real display: window calls only write to a record that State hands back, and
 * nothing is painted until Snapshot asks for it. A dialog call logs itself in shownDialogs and
 * takes the next scripted answer, so answers must be queued before the code that opens the dialog
 * runs.
 */
#include "controls/forms/headless_display.h"

#include "controls/forms/form.h"

namespace tvl::controls::forms {
namespace {

class HeadlessWindow final : public FormWindow {
public:
    void setVisible(bool visible) override { state.visible = visible; }
    void setTitle(const std::string& title) override { state.title = title; }
    void setKeepAbove(bool above) override { state.keepAbove = above; }
    void damage(const Rect& rect, DamageKind kind) override {
        // Entries pile up in call order, neither merged nor cleared here; clear the vector to see
        // only later damage.
        state.damage.emplace_back(rect, kind);
    }
    void beginMoveDrag() override { ++state.moveDrags; }
    bool maximized() const override { return state.maximized; }
    void setTooltip(const std::string& text) override { state.tooltip = text; }

    HeadlessWindowState state;
};

}  // namespace

std::unique_ptr<FormWindow> HeadlessDisplay::createWindow(Form&) {
    return std::make_unique<HeadlessWindow>();
}

HeadlessWindowState& HeadlessDisplay::State(Form& form) {
    // The cast is unchecked: the form's window must have come from this display's createWindow.
    return static_cast<HeadlessWindow&>(form.window()).state;
}

cairo_surface_t* HeadlessDisplay::Snapshot(Form& form, double scale) {
    // Sizes truncate: a width of 101 at scale 1.5 gives 151 pixels.
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, int(form.width() * scale), int(form.height() * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    form.paintForm(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

void HeadlessDisplay::processMessages() {
    platform::Message msg;
    while (loop_.peekMessage(msg)) {
        if (msg.id == platform::kWmQuit) {
            // peekMessage has already taken the quit message, so without reposting it the outer
            // loop would never see it.
            loop_.postQuit(int(msg.wParam));  // left for the outer loop
            return;
        }
        loop_.dispatch(msg);
    }
}

bool HeadlessDisplay::runUntil(const std::function<bool()>& done) {
    // A condition that already holds returns before any message is dispatched.
    if (done()) {
        return true;
    }
    return loop_.runUntil(done);
}

DialogResult HeadlessDisplay::messageBox(Form*, const std::string& text, const std::string& caption,
                                         MessageBoxIcon icon, MessageBoxButtons) {
    shownDialogs.push_back({"message", text, caption, icon});
    if (messageBoxAnswers.empty()) {
        return DialogResult::Cancel;
    }
    const DialogResult answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
}

std::optional<std::string> HeadlessDisplay::selectFolder(Form*, const std::string& title) {
    // The title is logged as the text. A scripted nullopt gives the caller the same result as an
    // empty script.
    shownDialogs.push_back({"folder", title, {}, MessageBoxIcon::None});
    if (folderAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

}  // namespace tvl::controls::forms
