// Turns window input into control input the way the VCL delivers it, for every back end:
// - enter/leave go to the topmost visible control under the pointer, disabled ones too (the
//   controls check Enabled themselves);
// - presses, moves and clicks go only to enabled controls (a disabled control on top lets them
//   through to the enabled one below);
// - the pressed control keeps the mouse (capture) until every button is up;
// - on release the click comes first, only when released inside, then the mouse-up;
// - the second press of a double click arrives as double-click then mouse-down, and its release
//   fires no click.
// Keyboard: Tab / Shift+Tab move the focus over the enabled, showing focusable controls in
// position order (top to bottom, then left to right); Space or Enter clicks the focused control.
//
// UI thread only. Handlers may destroy controls (forget() is called for each), so the router
// re-checks its pointers after every call out.
#pragma once

#include <functional>
#include <vector>

#include "controls/control.h"

namespace tvl::controls::forms {

enum class Key { Tab, BackTab, Space, Return, Escape, Other };

class EventRouter {
public:
    explicit EventRouter(Container& root) : root_(root) {}

    void pointerMotion(int x, int y);
    // The pointer left the window.
    void pointerLeft();
    void buttonPress(MouseButton button, int x, int y, bool doubleClick);
    void buttonRelease(MouseButton button, int x, int y);
    // True when the key was used (focus moved or a control clicked).
    bool keyPress(Key key);

    // The control (or a control of the subtree) is going away.
    void forget(Control& control);
    // Ends the capture without a release (window dragging takes the pointer).
    void releaseCapture();

    Control* hovered() const { return hovered_; }
    Control* captured() const { return captured_; }
    Control* focused() const { return focused_; }
    // Gives the focus to `control` (a form's default button); the ring shows after keyboard use.
    void setFocused(Control* control) { focused_ = control; }
    // The focus ring shows only after keyboard use.
    bool focusVisible() const { return focusVisible_; }
    bool leftButtonHeld() const { return leftHeld_; }
    std::function<void(Control*)> onHoverChanged;

    // The topmost control under (x, y) of the root; with `enabledOnly` disabled controls (and
    // what is inside them) are passed over.
    static Control* HitTest(Container& root, int x, int y, bool enabledOnly);
    // Focusable, enabled, showing controls in position order.
    static std::vector<Control*> FocusOrder(Container& root);

private:
    void setHovered(Control* control);
    void deliverMove(int x, int y);

    Container& root_;
    Control* hovered_ = nullptr;
    Control* captured_ = nullptr;
    Control* focused_ = nullptr;
    bool clickArmed_ = false;
    bool leftHeld_ = false;
    int buttonsHeld_ = 0;
    bool focusVisible_ = false;
};

}  // namespace tvl::controls::forms
