// The base of every client window: a message handler on the UI thread's loop, the element event
// handler and the notification handler of its page, with the common create handler, the
// frameless window's behaviour (caption strip, menus closing on focus loss, the main window
// ignoring maximise and ending the client when gone), page input, timers and destruction.
//
// A window object is made by the window that opens it, its window created with Create (or by
// RunModal), and it is destroyed after its window is gone. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/engine/events.h"
#include "client/ui/engine/html_view.h"
#include "client/ui/framework/window_class.h"
#include "client/ui/framework/window_host.h"
#include "client/ui/framework/wnd_shadow.h"
#include "client/ui/pack/xml_document.h"
#include "platform/clock.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::ui {

class Window;

// Where RunModal puts the child.
enum class Placement {
    Default,  // a dialog centred on its owner (on the work area when the owner is hidden or
              // minimised); a menu at the cursor, inside the work area
    AsGiven,  // `rect` itself, kept inside the work area (the menus' own rectangles)
};

// What a modal run ended with.
struct ModalResult {
    enum class End {
        Closed,     // the child closed; wParam and lParam are those of its close message
        Quit,       // a quit message arrived
        OwnerGone,  // the owner was destroyed while the child ran
        Failed,     // the child's window could not be created
    };
    End end = End::Failed;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// The windows of one UI thread: the back end, the modal runs under way, the main window and the
// main window's current-child record. Made once at start-up, before any window.
class WindowSystem {
public:
    explicit WindowSystem(WindowBackend& backend);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    WindowBackend& backend() const { return backend_; }
    platform::MessageLoop& loop() const { return backend_.loop(); }

    // The main window's current child: the window the tray and the main window bring forward;
    // the main window itself when no child runs.
    platform::WindowId currentChild() const { return currentChild_; }
    platform::WindowId mainWindow() const { return main_; }
    // Modal runs under way (outermost first): tests and the input gate.
    std::size_t activeRuns() const { return runs_.size(); }
    // The innermost child running modally over `owner`; null when none.
    Window* modalChildOf(const Window& owner) const;

    // The remove-tray-icon step of the main window's close; set by whoever shows the tray.
    void setTrayRemover(std::function<void()> remover) { trayRemover_ = std::move(remover); }

private:
    friend class Window;
    friend ModalResult RunModal(Window& owner, Window& child, const Rect& rect,
                                Placement placement);

    struct Run {
        Window* owner = nullptr;
        Window* child = nullptr;
        platform::WindowId previousChild = 0;
        bool recorded = false;  // the run set the current-child record
        bool closed = false;
        bool ownerGone = false;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
    };

    // A close message for `window` is about to be handled: ends the runs it concerns.
    void onClose(Window& window, const platform::Message& msg);
    // `window` is being destroyed: children running over it go first, its runs end.
    void onDestroying(Window& window);
    void endRun(Run& run);

    WindowBackend& backend_;
    std::vector<Run*> runs_;
    platform::WindowId currentChild_ = 0;
    platform::WindowId main_ = 0;
    std::function<void()> trayRemover_;
};

class Window : public platform::MessageHandler,
               public EventHandler,
               public NotificationHandler,
               private NativeWindowEvents,
               private ShadowTarget {
public:
    Window(WindowSystem& system, const WindowClass& cls, core::ClientContext* context,
           const CXMLDocument* pack);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window (hidden) and runs the create handler. False when it exists already or
    // the back end could not make it.
    bool Create(platform::WindowId owner, const Rect& rect);
    // Destroys the window: the native window, then the shadow surface; the loop forgets it.
    // Nothing when it is gone already.
    void Destroy();
    // Posts close to this window; wParam 1 asks the owner to close too, lParam is a result code
    // for the opener.
    bool PostClose(std::uintptr_t wParam = 0, std::intptr_t lParam = 0) const;

    bool isAlive() const { return id_ != 0; }
    platform::WindowId id() const { return id_; }
    platform::WindowId owner() const { return owner_; }
    const WindowClass& windowClass() const { return cls_; }
    WindowSystem& system() const { return system_; }
    HtmlView* view() const { return view_.get(); }
    NativeWindow* native() const { return native_.get(); }
    const CWndShadow& shadow() const { return shadow_; }
    // How many modal runs have disabled this window (0: enabled).
    int disableCount() const { return disableCount_; }
    bool isEnabled() const { return disableCount_ == 0; }
    void Disable();
    void Enable();

    // Gives `element` the keyboard focus in the engine and on the page (a renderer moves its
    // own focus there too; the page's own focus changes only reach the engine). False for a
    // null, disabled or foreign element.
    bool FocusElement(const Element& element);

    // Repeating timers of this window: OnTimer(timerId) on the UI thread.
    void SetTimer(std::uintptr_t timerId, platform::Clock::Duration interval);
    void KillTimer(std::uintptr_t timerId);

    // The embedded web page of a "webbrowser" widget: made at the first navigation. False for
    // a URL that is not http or https, a widget without control, or when no page can be made.
    bool Navigate(const Element& widget, std::string_view url);
    EmbeddedWebPage* webPageOf(const Element& widget) const;

    std::intptr_t handleMessage(platform::Message& msg) final;
    bool handleBehaviorEvent(const BehaviorEventParams& params) final;
    int onLoadData(LoadDataParams& params) override;
    int onCreateControl(CreateControlParams& params) override;

protected:
    // The window's own steps after the common create handler (look its elements up by id).
    virtual void OnCreate() {}
    // A behaviour event: (element the handler is attached to, target, event value, reason).
    // True when the window acted on it; the default acts on nothing.
    virtual bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                            std::uint32_t reason);
    // A message the framework does not handle itself (the UM_* results of the workers).
    virtual std::intptr_t OnMessage(platform::Message& msg);
    virtual void OnTimer(std::uintptr_t /*timerId*/) {}
    // The window's element with `id` in its page (null when missing).
    Element Find(std::string_view id) const;

    core::ClientContext* context_;
    const CXMLDocument* pack_;

private:
    friend class WindowSystem;
    friend ModalResult RunModal(Window& owner, Window& child, const Rect& rect,
                                Placement placement);

    // NativeWindowEvents
    HitTest hitTest(int x, int y, const Element& element) override;
    void onPressWhileDisabled() override;
    void onFocusLost() override;
    bool onMaximizeRequest() override;
    void onCloseRequest() override;
    void onMoved() override;
    void onShown(bool shown) override;
    void onCompositionChanged() override;
    // ShadowTarget
    Rect windowRect() const override;
    bool isVisible() const override;
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    std::optional<std::vector<ShadowRect>> region() const override { return std::nullopt; }

    void handleClose(const platform::Message& msg);
    void handlePageInput(platform::Message& msg);
    Element elementBySerial(std::uint64_t serial) const;

    struct WebSlot {
        Element widget;
        std::unique_ptr<EmbeddedWebPage> page;
    };

    WindowSystem& system_;
    const WindowClass& cls_;
    CWndShadow shadow_;
    std::unique_ptr<HtmlView> view_;
    std::unique_ptr<NativeWindow> native_;
    std::vector<std::unique_ptr<WebSlot>> webSlots_;
    platform::WindowId id_ = 0;
    platform::WindowId owner_ = 0;
    int disableCount_ = 0;
    std::uint64_t focusRequests_ = 0;
    bool destroying_ = false;
};

// Runs `child` modally over `owner`: creates it owned by `owner` in `rect` (placed as
// `placement` says), records it as the main window's current child
// when the owner is the main window, disables the owner, shows the child and runs the loop until
// the child is gone. Then the record gets its previous value back, the owner is enabled again
// and has the focus. A close with wParam 1 and lParam 0 also closes the owner; a quit or the
// owner's destruction ends the run with the child destroyed first.
ModalResult RunModal(Window& owner, Window& child, const Rect& rect,
                     Placement placement = Placement::Default);

}  // namespace tvl::ui
