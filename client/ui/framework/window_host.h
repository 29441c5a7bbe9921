// What the window framework asks of a display back end: native windows, a renderer per window,
// the shadow display, embedded web pages, the cursor and work area, and a way to run the loop
// until a condition holds (the nested loop of a modal run). Back ends: headless (records, for
// tests; runs the MessageLoop itself on its clock) and GTK (client/ui/gtk).
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "client/ui/engine/dom.h"
#include "client/ui/engine/renderer.h"
#include "client/ui/framework/window_class.h"
#include "client/ui/framework/wnd_shadow.h"
#include "platform/message_queue.h"

namespace tvl::ui {

// What a native window reports to its window object, synchronously, on the UI thread. Page input
// does not come this way: the renderer posts it to the window's queue.
class NativeWindowEvents {
public:
    virtual ~NativeWindowEvents() = default;
    // Where a press at (x, y), client coordinates, goes; `element` is the page element under the
    // point as far as the back end knows (null when it does not).
    virtual HitTest hitTest(int x, int y, const Element& element) = 0;
    // A press on the window while its input is gated (a modal child is open).
    virtual void onPressWhileDisabled() = 0;
    virtual void onFocusLost() = 0;
    // The window manager asks to maximise (or a double-click on the strip would): true when the
    // window agrees. Our windows never do; the main window swallows it explicitly.
    virtual bool onMaximizeRequest() = 0;
    // The window manager's close button or a session end: handled as a close message (0, 0).
    virtual void onCloseRequest() = 0;
    virtual void onMoved() = 0;
    virtual void onShown(bool shown) = 0;
    virtual void onCompositionChanged() = 0;
};

struct NativeWindowParams {
    const WindowClass* cls = nullptr;
    platform::WindowId id = 0;     // the window's message-loop id
    platform::WindowId owner = 0;  // 0: none
    std::string_view title;
    Rect rect;  // screen coordinates
};

class NativeWindow {
public:
    virtual ~NativeWindow() = default;  // destroys the window
    virtual void setTitle(std::string_view title) = 0;
    virtual Rect rect() const = 0;
    virtual void move(int x, int y) = 0;  // keeps the size
    virtual void show() = 0;              // menus: also brought to the foreground and grabbed
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Iconified by the user or the window manager (shown again by show()).
    virtual bool isMinimized() const { return false; }
    // Our input gate while a modal child runs (not a toolkit grab: the tray keeps working).
    virtual void setInputEnabled(bool enabled) = 0;
    virtual void raise() = 0;
    virtual void focus() = 0;
    // Iconified to the taskbar; show() brings it back.
    virtual void minimize() = 0;
    // The start-up notification id the next show() completes (a second start's request).
    virtual void setStartupId(std::string_view /*id*/) {}
};

// The embedded web page of a "webbrowser" widget: an isolated browser view over the widget's box.
class EmbeddedWebPage {
public:
    virtual ~EmbeddedWebPage() = default;
    virtual void navigate(std::string_view url) = 0;  // http and https only (checked before)
    virtual void setBox(const Rect& box) = 0;         // client coordinates of the widget
    virtual void setVisible(bool visible) = 0;
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual std::unique_ptr<NativeWindow> createWindow(const NativeWindowParams& params,
                                                       NativeWindowEvents& events) = 0;
    // The renderer of a window's page; page input goes to `window` as kWmPageInput messages.
    virtual std::unique_ptr<Renderer> createRenderer(NativeWindow& native,
                                                     platform::WindowId window) = 0;
    // Null: the display cannot show shadows (no compositing, Wayland).
    virtual ShadowDisplay* shadowDisplay() = 0;
    // Null when the back end cannot embed web pages.
    virtual std::unique_ptr<EmbeddedWebPage> createWebPage(NativeWindow& native,
                                                           const Element& widget) = 0;
    virtual Point cursorPosition() const = 0;
    virtual Rect workArea() const = 0;
    // Runs the loop until `done()` holds after a dispatch, or a quit message arrived (false; the
    // quit stays seen for the outer loops).
    virtual bool iterateUntil(const std::function<bool()>& done) = 0;
    virtual platform::MessageLoop& loop() = 0;
};

}  // namespace tvl::ui
