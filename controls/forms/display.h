// A display back end: makes the window of each form, runs the platform message loop together with
// its own events, and shows the dialogs. Two implementations: headless (tests; paints into an image
// surface on request) and GTK (controls/forms/gtk).
//
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/control.h"
#include "controls/forms/dialogs.h"
#include "platform/message_queue.h"

namespace tvl::controls::forms {

class Form;

// The back end's side of one form.
class FormWindow {
public:
    virtual ~FormWindow() = default;
    virtual void setVisible(bool visible) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setKeepAbove(bool above) = 0;
    // Part of the form must be painted again (immediately for DamageKind::Repaint).
    virtual void damage(const Rect& rect, DamageKind kind) = 0;
    // Starts moving the window with the pointer (the caption-drag of a frameless window).
    virtual void beginMoveDrag() = 0;
    virtual bool maximized() const = 0;
    // A control (or a subtree) is going away.
    virtual void controlRemoved(Control&) {}
    virtual void setTooltip(const std::string&) {}
    // Asks the desktop to draw attention to the window (a prompt that appeared by itself).
    virtual void setUrgent(bool) {}
};

class Display {
public:
    virtual ~Display() = default;
    virtual platform::MessageLoop& loop() = 0;
    virtual std::unique_ptr<FormWindow> createWindow(Form& form) = 0;
    virtual Dialogs& dialogs() = 0;
    // Handles what is pending now (window events, messages, due timers) without waiting.
    virtual void processMessages() = 0;
    // Runs until `done()` is true; false when a quit message ended it (left for the outer loop).
    virtual bool runUntil(const std::function<bool()>& done) = 0;
    // The title every window shows (the application's).
    const std::string& applicationTitle() const { return appTitle_; }
    void setApplicationTitle(std::string title) { appTitle_ = std::move(title); }

private:
    std::string appTitle_;
};

}  // namespace tvl::controls::forms
