/*
 * Turns the framework's windows, page renderers and embedded web pages into GTK3 toplevels and
 * WebKitGTK views. Each window is a toplevel holding an overlay: the renderer's view is the base
 * child and embedded pages lie over it. GTK signals become calls on NativeWindowEvents, while the
 * framework drives the window through NativeWindow. A window enters the backend's id map when
 * built and leaves it when destroyed; owner, shadow and renderer lookups go through that map.
 * createWindow has to come before createRenderer and createWebPage, which take the window it
 * returned.
 */
#include "client/ui/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <vector>

#include "client/ui/framework/window.h"

namespace tvl::ui {

// One toplevel and what hangs in it. It owns the GtkWindow but borrows the backend, window class,
// event sink, renderer and embedded pages; the backend, class and sink have to outlive it.
class GtkWindowBackend::Native : public NativeWindow {
public:
    Native(GtkWindowBackend& backend, const NativeWindowParams& params, NativeWindowEvents& events)
        : backend_(backend),
          id_(params.id),
          cls_(*params.cls),
          events_(events),
          rect_(params.rect) {
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        g_object_ref_sink(window_);
        gtk_window_set_decorated(window_, FALSE);
        gtk_window_set_resizable(window_, FALSE);
        gtk_window_set_title(window_, std::string(params.title).c_str());
        overlay_ = gtk_overlay_new();
        // The window isn't resizable, so GTK sizes it from its content: this request is what makes
        // a rect of 100,100 to 400,300 a 300 by 200 window.
        gtk_widget_set_size_request(overlay_, rect_.width(), rect_.height());
        gtk_container_add(GTK_CONTAINER(window_), overlay_);
        gtk_window_move(window_, rect_.left, rect_.top);
        if (cls_.kind == WindowKind::Menu) {
            gtk_window_set_keep_above(window_, TRUE);
            gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_POPUP_MENU);
            gtk_window_set_skip_taskbar_hint(window_, TRUE);
            gtk_window_set_skip_pager_hint(window_, TRUE);
        }
        if (GtkWindow* owner = backend_.gtkWindow(params.owner)) {
            gtk_window_set_transient_for(window_, owner);
        }
        g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
        g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
        g_signal_connect(window_, "map-event", G_CALLBACK(OnMap), this);
        g_signal_connect(window_, "unmap-event", G_CALLBACK(OnUnmap), this);
        g_signal_connect(window_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(OnState), this);
        // The screen outlives the window, so the destructor has to remove this handler by hand;
        // otherwise a later change would call into a dead object.
        g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "composited-changed",
                         G_CALLBACK(OnComposited), this);
        // Ids must be unique among live windows: a second one would replace this entry, and either
        // destructor would erase it.
        backend_.windows_[id_] = this;
    }

    ~Native() override {
        // Out of the map first, so that a lookup made during the teardown below finds no window
        // instead of a half-destroyed one.
        backend_.windows_.erase(id_);
        ungrab();
        g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
        g_signal_handlers_disconnect_by_data(window_, this);
        if (renderer_ != nullptr) {
            g_signal_handlers_disconnect_by_data(renderer_->widget(), this);
            // The renderer is borrowed and must still be alive here. This runs before the window
            // is destroyed, since destroying a GTK container destroys the children left in it.
            renderer_->detachWidget();
        }
        gtk_widget_destroy(GTK_WIDGET(window_));
        g_object_unref(window_);
    }

    // Called once per window, as the overlay takes a single base child. Both handlers run before
    // the web view's own handling, so returning TRUE from them keeps an event from the page.
    void setRenderer(WebKitRenderer* renderer) {
        renderer_ = renderer;
        GtkWidget* view = renderer->widget();
        gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
        g_signal_connect(view, "button-press-event", G_CALLBACK(OnPress), this);
        g_signal_connect(view, "key-press-event", G_CALLBACK(OnKey), this);
        gtk_container_add(GTK_CONTAINER(overlay_), view);
        gtk_widget_show(view);
    }

    // Embedded pages follow their widgets' boxes as the page reports them.
    void addWebPage(EmbeddedWebPage* page, const Element& widget) {
        webPages_.push_back({page, widget});
        followWidgets();
    }
    void removeWebPage(EmbeddedWebPage* page) {
        std::erase_if(webPages_, [&](const auto& p) { return p.page == page; });
    }
    void followWidgets() {
        for (const auto& p : webPages_) {
            // Without a renderer, or with no box for the widget, the page is hidden. So is one
            // with an empty box: 0 by 30 counts as not shown, and the page keeps the last box it
            // had.
            const auto box = renderer_ != nullptr ? renderer_->boxOf(p.widget) : std::nullopt;
            const bool shown = box && box->width() > 0 && box->height() > 0;
            if (shown) {
                p.page->setBox(*box);
            }
            p.page->setVisible(shown);
        }
    }

    GtkWindow* gtk() const { return window_; }
    GtkOverlay* overlay() const { return GTK_OVERLAY(overlay_); }
    WebKitRenderer* renderer() const { return renderer_; }

    void setTitle(std::string_view title) override {
        gtk_window_set_title(window_, std::string(title).c_str());
    }
    Rect rect() const override { return rect_; }
    // Keeps the size: 10,10 to 310,210 moved to 50,60 becomes 50,60 to 350,260. rect_ changes
    // before GTK is asked, so a configure-event confirming this position sees no difference and
    // doesn't call onMoved.
    void move(int x, int y) override {
        rect_ = Rect{x, y, x + rect_.width(), y + rect_.height()};
        gtk_window_move(window_, x, y);
    }
    void show() override {
        gtk_widget_show_all(GTK_WIDGET(window_));
        gtk_window_present(window_);
        if (cls_.kind == WindowKind::Menu) {
            grab();
        }
    }
    void hide() override {
        ungrab();
        gtk_widget_hide(GTK_WIDGET(window_));
    }
    bool isVisible() const override { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool isMinimized() const override { return iconified_; }
    void setInputEnabled(bool enabled) override { inputEnabled_ = enabled; }
    void raise() override {
        if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window_))) {
            gdk_window_raise(w);
        }
    }
    void focus() override { gtk_window_present_with_time(window_, GDK_CURRENT_TIME); }
    void minimize() override { gtk_window_iconify(window_); }
    void setStartupId(std::string_view id) override {
        if (!id.empty()) {
            gtk_window_set_startup_id(window_, std::string(id).c_str());
        }
    }

private:
    // Takes pointer and keyboard for a menu, so it has to follow the show calls: a window not yet
    // on screen can't grab. If the grab is refused, grabbed_ stays false and ungrab has nothing to
    // undo.
    void grab() {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window_));
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        if (w != nullptr && seat != nullptr &&
            gdk_seat_grab(seat, w, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr,
                          nullptr) == GDK_GRAB_SUCCESS) {
            grabbed_ = true;
        }
    }
    // hide and the destructor both call this; the flag makes a second call do nothing.
    void ungrab() {
        if (grabbed_) {
            gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
            grabbed_ = false;
        }
    }

    // TRUE stops GTK's default, which would destroy the window under its owner. Whether to close
    // is left to onCloseRequest.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<Native*>(self)->events_.onCloseRequest();
        return TRUE;
    }
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer self) {
        auto* n = static_cast<Native*>(self);
        // Configure events that leave the position alone are dropped. A user's drag ends up here:
        // with rect_ at 50,60 and the event at 80,60, the rect shifts right by 30 and onMoved is
        // called.
        if (e->x != n->rect_.left || e->y != n->rect_.top) {
            n->rect_ = Rect{e->x, e->y, e->x + n->rect_.width(), e->y + n->rect_.height()};
            n->events_.onMoved();
        }
        return FALSE;
    }
    static gboolean OnMap(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<Native*>(self)->events_.onShown(true);
        return FALSE;
    }
    static gboolean OnUnmap(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<Native*>(self)->events_.onShown(false);
        return FALSE;
    }
    static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
        static_cast<Native*>(self)->events_.onFocusLost();
        return FALSE;
    }
    static gboolean OnState(GtkWidget* w, GdkEventWindowState* e, gpointer self) {
        // Taken from the state GTK reports, not from the call to minimize, so isMinimized also
        // follows a window manager that iconifies or restores the window.
        static_cast<Native*>(self)->iconified_ =
            (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        // Our windows never maximise; undo a window manager's attempt unless the window agrees.
        if ((e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0 &&
            !static_cast<Native*>(self)->events_.onMaximizeRequest()) {
            gtk_window_unmaximize(GTK_WINDOW(w));
        }
        return FALSE;
    }
    static void OnComposited(GdkScreen*, gpointer self) {
        static_cast<Native*>(self)->events_.onCompositionChanged();
    }
    static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer self) {
        return static_cast<Native*>(self)->inputEnabled_ ? FALSE : TRUE;
    }
    // Decides who gets a press, in this order: one outside the view reports lost focus, a disabled
    // window reports the attempt, buttons other than the left go to the page, and a left press
    // goes there too unless hitTest calls the spot a caption. The first two apply to every button,
    // so they come before the button check.
    static gboolean OnPress(GtkWidget* widget, GdkEventButton* e, gpointer self) {
        auto* n = static_cast<Native*>(self);
        const int x = static_cast<int>(e->x);
        const int y = static_cast<int>(e->y);
        const int width = gtk_widget_get_allocated_width(widget);
        const int height = gtk_widget_get_allocated_height(widget);
        if (x < 0 || y < 0 || x >= width || y >= height) {
            // Outside: only a grabbing menu sees these.
            n->events_.onFocusLost();
            return TRUE;
        }
        if (!n->inputEnabled_) {
            n->events_.onPressWhileDisabled();
            return TRUE;
        }
        if (e->button != 1) {
            return FALSE;
        }
        const Element element = n->renderer_ ? n->renderer_->behaviorElementAt(x, y) : Element();
        if (n->events_.hitTest(x, y, element) != HitTest::Caption) {
            return FALSE;
        }
        // The GDK_2BUTTON_PRESS event of a double-click must not start another move. The drag
        // wants root coordinates; from here the window manager moves the window and OnConfigure
        // picks up the new position.
        if (e->type == GDK_BUTTON_PRESS) {
            gtk_window_begin_move_drag(n->window_, static_cast<gint>(e->button),
                                       static_cast<gint>(e->x_root), static_cast<gint>(e->y_root),
                                       e->time);
            n->backend_.movesStarted_++;
        }
        return TRUE;  // double-clicks on the strip are swallowed
    }

    GtkWindowBackend& backend_;
    platform::WindowId id_;
    const WindowClass& cls_;
    NativeWindowEvents& events_;
    // Position in root coordinates; its width and height stay as they were at construction.
    Rect rect_;
    GtkWindow* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    WebKitRenderer* renderer_ = nullptr;
    bool inputEnabled_ = true;
    bool grabbed_ = false;
    bool iconified_ = false;
    struct Followed {
        EmbeddedWebPage* page;
        Element widget;
    };
    std::vector<Followed> webPages_;
};

// An embedded web page: its own view in its own ephemeral context (no pack scheme, no bridge),
// laid over the widget's box. New windows go to the default browser (a widget marked "silent",
// the speed test's, refuses them), permission requests are refused, script dialogs never show.
class GtkWindowBackend::WebPage : public EmbeddedWebPage {
public:
    // The presence of the silent attribute counts, not its value: a widget with silent set to
    // false refuses new windows too.
    WebPage(Native& native, WebKitWebContext* context, const Element& widget)
        : native_(native), silent_(widget.attribute("silent").has_value()) {
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "settings", settings, nullptr));
        g_object_unref(settings);
        g_object_ref_sink(view_);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(OnPolicy), this);
        g_signal_connect(view_, "permission-request", G_CALLBACK(OnPermission), nullptr);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(OnScriptDialog), nullptr);
        g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
        GtkWidget* w = GTK_WIDGET(view_);
        gtk_widget_set_halign(w, GTK_ALIGN_START);
        gtk_widget_set_valign(w, GTK_ALIGN_START);
        gtk_overlay_add_overlay(native_.overlay(), w);
        // The overlay emits this for each of its overlay children, so every page adds a handler
        // and OnPlace answers for its own view.
        g_signal_connect(native_.overlay(), "get-child-position", G_CALLBACK(OnPlace), this);
        gtk_widget_hide(w);
        // Comes last because it calls back into setBox and setVisible at once, and both need
        // view_.
        native_.addWebPage(this, widget);
    }
    // The window must still exist here. The page leaves the window's list first, so followWidgets
    // can't reach a page that is going away.
    ~WebPage() override {
        native_.removeWebPage(this);
        g_signal_handlers_disconnect_by_data(native_.overlay(), this);
        // The permission, dialog and context-menu handlers were connected with null data, so
        // matching on this alone would miss them.
        g_signal_handlers_disconnect_by_data(view_, nullptr);
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(GTK_WIDGET(view_));
        g_object_unref(view_);
    }
    void navigate(std::string_view url) override {
        webkit_web_view_load_uri(view_, std::string(url).c_str());
    }
    void setBox(const Rect& box) override {
        // OnPlace reads box_ at the next layout. The explicit queue_resize matters when just the
        // position changes, say from 10,10 to 10,40 at the same size: the size request is then
        // unchanged and would cause no new layout.
        box_ = box;
        gtk_widget_set_size_request(GTK_WIDGET(view_), box.width(), box.height());
        gtk_widget_queue_resize(GTK_WIDGET(view_));
    }
    void setVisible(bool visible) override { gtk_widget_set_visible(GTK_WIDGET(view_), visible); }
    WebKitWebView* view() const { return view_; }

private:
    static bool IsWeb(const char* uri) {
        return uri != nullptr && (g_ascii_strncasecmp(uri, "http://", 7) == 0 ||
                                  g_ascii_strncasecmp(uri, "https://", 8) == 0);
    }
    static gboolean OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                             WebKitPolicyDecisionType type, gpointer self) {
        // A response decision isn't a navigation decision, so it has to leave before the cast
        // below. FALSE leaves it to WebKit's default handling.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(nav);
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A link asking for a new window gets none here: the decision is ignored either way, and
        // http or https goes to the default browser unless the page is silent. A failed launch
        // goes unreported.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            if (IsWeb(uri) && !static_cast<WebPage*>(self)->silent_) {
                g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Applies to navigate as well as to links. Web addresses and the blank page load; a
        // mailto: link, for instance, stops here.
        if (!IsWeb(uri) && std::strcmp(uri != nullptr ? uri : "", "about:blank") != 0) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    static gboolean OnPlace(GtkOverlay*, GtkWidget* widget, GdkRectangle* at, gpointer self) {
        auto* page = static_cast<WebPage*>(self);
        // With two pages in the overlay, a handler may be asked about the other page's view; FALSE
        // passes the question on.
        if (widget != GTK_WIDGET(page->view_)) {
            return FALSE;
        }
        *at =
            GdkRectangle{page->box_.left, page->box_.top, page->box_.width(), page->box_.height()};
        return TRUE;
    }
    static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) {
        return TRUE;
    }

    Native& native_;
    bool silent_;
    WebKitWebView* view_ = nullptr;
    Rect box_;
};

GtkWindowBackend::GtkWindowBackend(platform::MessageLoop& loop)
    : loop_(loop), source_(loop, g_main_context_default(), nullptr) {
    if (GtkShadowDisplay::Supported()) {
        // The shadow code knows its target just as a ShadowTarget, so the cast finds the Window
        // behind it. The id is looked up anew on each call, so a native window already destroyed
        // gives null and not a stale pointer.
        shadows_ = std::make_unique<GtkShadowDisplay>([this](ShadowTarget& target) {
            const auto* window = dynamic_cast<const Window*>(&target);
            return window != nullptr ? gtkWindow(window->id()) : nullptr;
        });
    }
}

GtkWindowBackend::~GtkWindowBackend() {
    if (webPageContext_ != nullptr) {
        g_object_unref(webPageContext_);
    }
}

std::unique_ptr<NativeWindow> GtkWindowBackend::createWindow(const NativeWindowParams& params,
                                                             NativeWindowEvents& events) {
    return std::make_unique<Native>(*this, params, events);
}

// The window must come from createWindow, as the cast is unchecked. Window and renderer then refer
// to each other without owning: the renderer has to be alive when the window is destroyed, and
// must report no boxes after that.
std::unique_ptr<Renderer> GtkWindowBackend::createRenderer(NativeWindow& native,
                                                           platform::WindowId window) {
    auto renderer = std::make_unique<WebKitRenderer>(pages_, window);
    auto& n = static_cast<Native&>(native);
    n.setRenderer(renderer.get());
    renderer->setBoxesChanged([&n] { n.followWidgets(); });
    return renderer;
}

std::unique_ptr<EmbeddedWebPage> GtkWindowBackend::createWebPage(NativeWindow& native,
                                                                 const Element& widget) {
    // Made on first use and then shared by the embedded pages; being ephemeral, it keeps cookies
    // and other site data in memory.
    if (webPageContext_ == nullptr) {
        webPageContext_ = webkit_web_context_new_ephemeral();
    }
    return std::make_unique<WebPage>(static_cast<Native&>(native), webPageContext_, widget);
}

Point GtkWindowBackend::cursorPosition() const {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    Point p;
    if (seat != nullptr) {
        gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &p.x, &p.y);
    }
    return p;
}

Rect GtkWindowBackend::workArea() const {
    // The monitor under the pointer: where menus open and where the user looks.
    const Point cursor = cursorPosition();
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_point(gdk_display_get_default(), cursor.x, cursor.y);
    if (monitor == nullptr) {
        monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    }
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    }
    // Stays in use if no monitor is found at all. GDK gives origin and size, Rect takes edges: a
    // work area at 1920,27 of 1920 by 1053 becomes 1920,27 to 3840,1080.
    GdkRectangle area{0, 0, 1280, 800};
    if (monitor != nullptr) {
        gdk_monitor_get_workarea(monitor, &area);
    }
    return Rect{area.x, area.y, area.x + area.width, area.y + area.height};
}

bool GtkWindowBackend::iterateUntil(const std::function<bool()>& done) {
    return platform::glib::IterateUntil(source_, g_main_context_default(), done);
}

int GtkWindowBackend::run() {
    platform::glib::IterateUntil(source_, g_main_context_default(), [] { return false; });
    return source_.quitCode();
}

GtkWindow* GtkWindowBackend::gtkWindow(platform::WindowId window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second->gtk();
}

// Null both for an unknown id and for a window that has no renderer yet.
WebKitRenderer* GtkWindowBackend::rendererOf(platform::WindowId window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second->renderer();
}

}  // namespace tvl::ui
