// The GTK3 display back end: undecorated fixed-size windows, the caption strip moving the window
// (begin_move_drag), menus kept above with no taskbar entry and a pointer grab, children
// transient for their owner, pages drawn by WebKitGTK, and the loop: one GLib source drives the
// MessageLoop, nested loops iterate the default context.
// UI thread only; gtk_init must have run.
#pragma once

#include <map>
#include <memory>

#include "client/ui/framework/window_host.h"
#include "client/ui/gtk/gtk_shadow.h"
#include "client/ui/gtk/webkit_renderer.h"
#include "platform/glib/message_loop_source.h"

typedef struct _GtkWindow GtkWindow;

namespace tvl::ui {

class GtkWindowBackend : public WindowBackend {
public:
    explicit GtkWindowBackend(platform::MessageLoop& loop);
    ~GtkWindowBackend() override;

    std::unique_ptr<NativeWindow> createWindow(const NativeWindowParams& params,
                                               NativeWindowEvents& events) override;
    std::unique_ptr<Renderer> createRenderer(NativeWindow& native,
                                             platform::WindowId window) override;
    // Null when the screen has no per-pixel alpha: windows then get no shadow.
    ShadowDisplay* shadowDisplay() override { return shadows_.get(); }
    std::unique_ptr<EmbeddedWebPage> createWebPage(NativeWindow& native,
                                                   const Element& widget) override;
    Point cursorPosition() const override;
    Rect workArea() const override;
    bool iterateUntil(const std::function<bool()>& done) override;
    platform::MessageLoop& loop() override { return loop_; }

    // The outermost loop: runs until a quit message; returns its code.
    int run();
    WebKitPages& pages() { return pages_; }
    // The GTK window of a live window (tests: screenshots, positions).
    GtkWindow* gtkWindow(platform::WindowId window) const;
    // Presses in a caption strip that started moving a window (tests wait on it).
    int movesStarted() const { return movesStarted_; }
    // Its renderer, once made.
    WebKitRenderer* rendererOf(platform::WindowId window) const;

private:
    class Native;
    class WebPage;
    friend class Native;

    platform::MessageLoop& loop_;
    platform::glib::MessageLoopSource source_;
    WebKitPages pages_;
    WebKitWebContext* webPageContext_ = nullptr;  // embedded pages: their own, made on first use
    std::map<platform::WindowId, Native*> windows_;
    int movesStarted_ = 0;
    std::unique_ptr<GtkShadowDisplay> shadows_;
};

}  // namespace tvl::ui
