// The GTK 3 display: each form is an undecorated window with one drawing area that cairo paints
// whole; GDK input goes through the form's event router (the implicit pointer grab of a press is
// the capture). The platform message loop runs as a GLib source on the default main context,
// so one loop serves GTK, window messages and timers; nested loops (modal dialogs, pumping
// handlers) keep both running.
//
// Call gtk_init first. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/forms/display.h"
#include "platform/glib/message_loop_source.h"

namespace tvl::controls::forms {

class GtkDisplay : public Display, public Dialogs {
public:
    explicit GtkDisplay(platform::MessageLoop& loop);
    ~GtkDisplay() override;

    platform::MessageLoop& loop() override { return loop_; }
    std::unique_ptr<FormWindow> createWindow(Form& form) override;
    Dialogs& dialogs() override { return *this; }
    void processMessages() override;
    bool runUntil(const std::function<bool()>& done) override;

    DialogResult messageBox(Form* owner, const std::string& text, const std::string& caption,
                            MessageBoxIcon icon, MessageBoxButtons buttons) override;
    std::optional<std::string> selectFolder(Form* owner, const std::string& title) override;

    // The GtkWindow of a form shown by this display.
    static void* NativeWindow(Form& form);
    // Runs `f` after each frame of the form has been painted (tests and the gallery's report).
    static void SetAfterDraw(Form& form, std::function<void()> f);
    // Tests: once the form has been painted, saves the window as the PNG `file` at the next
    // quiet moment (the frame is then on the screen), then runs `then`. Takes the after-draw slot.
    static void ScreenshotWhenDrawn(Form& form, std::string file, std::function<void()> then);

private:
    platform::MessageLoop& loop_;
    std::unique_ptr<platform::glib::MessageLoopSource> source_;
};

}  // namespace tvl::controls::forms
