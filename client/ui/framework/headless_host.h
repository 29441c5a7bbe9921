// The display back end that shows nothing: it records each window's class, title, rectangle,
// owner, visibility, input gate, z-order and focus, and lets tests act as the user (press,
// double-click, drag, drop focus, ask to maximise or close). Pages get the headless renderer; a
// press on a page element goes the way a real renderer's does, posted to the window's queue.
// The loop is the MessageLoop itself, on whatever clock it was made with. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/framework/window_host.h"

namespace tvl::ui {

class HeadlessWindowBackend : public WindowBackend {
public:
    struct WindowRecord {
        std::string className;
        std::string title;
        Rect rect;
        platform::WindowId owner = 0;
        bool alive = true;
        bool visible = false;
        bool minimized = false;  // iconified until the next show
        std::string startupId;   // the last start-up notification id given
        bool inputEnabled = true;
        int shows = 0;
        int raises = 0;
        int drags = 0;       // presses that started moving the window
        int maximized = 0;   // maximise requests the window agreed to (never, for ours)
        int pageClicks = 0;  // presses that went to a page element
    };
    struct WebPageRecord {
        platform::WindowId window = 0;
        std::uint64_t widget = 0;  // the widget's serial
        std::vector<std::string> urls;
        Rect box;
        bool visible = true;
        bool alive = true;
    };

    explicit HeadlessWindowBackend(platform::MessageLoop& loop);
    ~HeadlessWindowBackend() override;

    std::unique_ptr<NativeWindow> createWindow(const NativeWindowParams& params,
                                               NativeWindowEvents& events) override;
    std::unique_ptr<Renderer> createRenderer(NativeWindow& native,
                                             platform::WindowId window) override;
    ShadowDisplay* shadowDisplay() override { return composited_ ? &shadows_ : nullptr; }
    std::unique_ptr<EmbeddedWebPage> createWebPage(NativeWindow& native,
                                                   const Element& widget) override;
    Point cursorPosition() const override { return cursor_; }
    Rect workArea() const override { return workArea_; }
    bool iterateUntil(const std::function<bool()>& done) override;
    platform::MessageLoop& loop() override { return loop_; }

    // ---- set-up ----
    void setCursor(Point cursor) { cursor_ = cursor; }
    void setWorkArea(const Rect& area) { workArea_ = area; }
    void setComposited(bool composited) { composited_ = composited; }
    // Places the page element with id `elementId` of `window` at `box` (client coordinates):
    // presses inside it reach the element (the renderer's layout, which headless has not).
    void setElementBox(platform::WindowId window, std::string elementId, const Rect& box);
    // Web pages cannot be made (their creation fails).
    void setWebPagesFail(bool fail) { webPagesFail_ = fail; }

    // ---- records ----
    // Kept after the window is gone (alive false).
    const WindowRecord* record(platform::WindowId window) const;
    // Live visible windows, bottom to top.
    std::vector<platform::WindowId> zOrder() const;
    platform::WindowId focus() const { return focus_; }
    const std::vector<std::shared_ptr<WebPageRecord>>& webPages() const { return webPages_; }
    // Windows in the order they were destroyed.
    const std::vector<platform::WindowId>& destroyed() const { return destroyed_; }
    HeadlessShadowDisplay& shadows() { return shadows_; }

    // ---- the user ----
    // A left press at (x, y), client coordinates: focus moves to the window; a gated window
    // brings its modal child forward; a press in the caption strip starts a drag, one on a
    // placed element is posted to the window as a click.
    void press(platform::WindowId window, int x, int y);
    // A press at (x, y) and a move by (dx, dy): the window moves when the press started a drag.
    void drag(platform::WindowId window, int x, int y, int dx, int dy);
    // A double-click: in the strip it would maximise; the window is asked and refuses.
    void doubleClick(platform::WindowId window, int x, int y);
    // The window loses the focus to a window of another program.
    void dropFocus(platform::WindowId window);
    void requestMaximize(platform::WindowId window);
    void requestClose(platform::WindowId window);
    // The user iconifies the window (it stays "visible", as a window manager reports it).
    void minimize(platform::WindowId window);
    // The compositing manager started or stopped.
    void changeComposited(bool composited);

private:
    class Native;
    friend class Native;
    struct Entry {
        std::shared_ptr<WindowRecord> record;
        NativeWindowEvents* events = nullptr;
        HtmlView* view = nullptr;
        std::map<std::string, Rect> boxes;
    };
    Entry* live(platform::WindowId window);
    void setFocus(platform::WindowId window);
    void raise(platform::WindowId window);
    // The press path: true when it started a drag.
    bool pressAt(platform::WindowId window, int x, int y);

    platform::MessageLoop& loop_;
    HeadlessShadowDisplay shadows_;
    std::map<platform::WindowId, Entry> windows_;                          // live windows
    std::map<platform::WindowId, std::shared_ptr<WindowRecord>> records_;  // every window made
    std::vector<platform::WindowId> stack_;                                // bottom to top
    std::vector<std::shared_ptr<WebPageRecord>> webPages_;
    std::vector<platform::WindowId> destroyed_;
    platform::WindowId focus_ = 0;
    Point cursor_{100, 100};
    Rect workArea_{0, 0, 1280, 800};
    bool composited_ = true;
    bool webPagesFail_ = false;
};

}  // namespace tvl::ui
