/*
 * Puts the program's icon in the desktop's tray by one of three means behind the TrayIcon
 * interface. MakeTray gathers the override, the presence of a StatusNotifier watcher on the
 * session bus and whether the display is X11, and ChooseTray picks from these. A status icon posts
 * clicks to a window as messages, an app indicator runs callbacks from the menu given to setMenu,
 * and the third kind keeps just the picture number. After remove, the objects can still be called
 * but show nothing.
 */
#include "client/ui/gtk/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tvl::ui {

namespace {

constexpr const char* kTip = "TavrinWIFI助手";

// Appends the directory once per process, so trays made later don't lengthen the search path. The
// first directory wins: a later call with another one adds nothing.
void AddThemePath(const std::string& themeDir) {
    static bool added = false;  // the default theme keeps its search path for the process
    if (!added) {
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), themeDir.c_str());
        added = true;
    }
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Left double-click and right press become the callback message; the main window reads the
// cursor itself.
class StatusIconTray : public TrayIcon {
public:
    StatusIconTray(platform::WindowId window, std::uint32_t message, int picture,
                   const std::string& themeDir)
        : window_(window), message_(message), picture_(picture) {
        AddThemePath(themeDir);
        icon_ = gtk_status_icon_new_from_icon_name(TrayIconName(picture).c_str());
        gtk_status_icon_set_tooltip_text(icon_, kTip);
        gtk_status_icon_set_title(icon_, kTip);
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(OnPress), this);
    }
    ~StatusIconTray() override { remove(); }
    TrayKind kind() const override { return TrayKind::StatusIcon; }
    bool shown() const override {
        // Being visible is just the wish; embedded tells whether a notification area has really
        // taken the icon.
        return icon_ != nullptr && gtk_status_icon_get_visible(icon_) &&
               gtk_status_icon_is_embedded(icon_);
    }
    void setPicture(int picture) override {
        picture_ = picture;
        if (icon_ != nullptr) {
            gtk_status_icon_set_from_icon_name(icon_, TrayIconName(picture).c_str());
        }
    }
    int picture() const override { return picture_; }
    void remove() override {
        // Null marks the icon as removed, so a second call, such as the destructor's, does
        // nothing, and setPicture then just records the number.
        if (icon_ != nullptr) {
            gtk_status_icon_set_visible(icon_, FALSE);
            g_signal_handlers_disconnect_by_data(icon_, this);
            g_object_unref(icon_);
            icon_ = nullptr;
        }
    }
    // Clicks reach the window as messages, so there is no menu to keep here.
    void setMenu(std::vector<TrayMenuItem> /*items*/, std::size_t /*activation*/) override {}

private:
    static gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        auto* tray = static_cast<StatusIconTray*>(self);
        // A double-click arrives as press, press, GDK_2BUTTON_PRESS, and just the last posts a
        // message; single left presses are ignored. TRUE keeps GTK's own activate and popup-menu
        // handling from running as well.
        if (event->type == GDK_2BUTTON_PRESS && event->button == 1) {
            platform::PostMessage(tray->window_, tray->message_, kTrayIconId, kTrayLeftDoubleClick);
        } else if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
            platform::PostMessage(tray->window_, tray->message_, kTrayIconId, kTrayRightPress);
        }
        return TRUE;
    }
    platform::WindowId window_;
    std::uint32_t message_;
    int picture_;
    GtkStatusIcon* icon_ = nullptr;
};

G_GNUC_END_IGNORE_DEPRECATIONS

// Reports no clicks: the desktop shows our native menu; a middle click runs the activation item.
class AppIndicatorTray : public TrayIcon {
public:
    AppIndicatorTray(int picture, const std::string& themeDir) : picture_(picture) {
        indicator_ = app_indicator_new_with_path("tavrinwifi", TrayIconName(picture).c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 themeDir.c_str());
        app_indicator_set_title(indicator_, kTip);
        g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                         G_CALLBACK(OnConnection), this);
        // Sinks the floating reference, so the menu belongs to this object and survives the
        // indicator's removal. An indicator isn't registered without a menu, so an empty one goes
        // in before the status turns active; setMenu fills it.
        menu_ = GTK_MENU(g_object_ref_sink(gtk_menu_new()));
        app_indicator_set_menu(indicator_, menu_);
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    }
    ~AppIndicatorTray() override {
        // The indicator goes before our own reference to its menu is dropped.
        remove();
        g_object_unref(menu_);
    }
    TrayKind kind() const override { return TrayKind::AppIndicator; }
    bool shown() const override { return indicator_ != nullptr && connected_; }
    void setPicture(int picture) override {
        picture_ = picture;
        if (indicator_ != nullptr) {
            app_indicator_set_icon_full(indicator_, TrayIconName(picture).c_str(), kTip);
        }
    }
    int picture() const override { return picture_; }
    void remove() override {
        if (indicator_ != nullptr) {
            app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
            g_signal_handlers_disconnect_by_data(indicator_, this);
            g_object_unref(indicator_);
            indicator_ = nullptr;
            // The connection handler is already disconnected, so no signal would clear this.
            connected_ = false;
        }
    }
    // Replaces the whole menu. The old entries are destroyed, so no widget is left with an index
    // into the former list.
    void setMenu(std::vector<TrayMenuItem> items, std::size_t activation) override {
        items_ = std::move(items);
        gtk_container_foreach(
            GTK_CONTAINER(menu_), [](GtkWidget* w, gpointer) { gtk_widget_destroy(w); }, nullptr);
        for (std::size_t i = 0; i < items_.size(); ++i) {
            GtkWidget* item = gtk_menu_item_new_with_label(items_[i].label.c_str());
            // The index travels as a pointer-sized value, so OnItem can find the entry in items_
            // and there is nothing to free.
            g_object_set_data(G_OBJECT(item), "tvl-index", GSIZE_TO_POINTER(i));
            g_signal_connect(item, "activate", G_CALLBACK(OnItem), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
            // An activation index past the end, such as 3 with three items, selects no entry for
            // the middle click.
            if (i == activation && indicator_ != nullptr) {
                app_indicator_set_secondary_activate_target(indicator_, item);
            }
        }
        gtk_widget_show_all(GTK_WIDGET(menu_));
        if (indicator_ != nullptr) {
            app_indicator_set_menu(indicator_, menu_);
        }
    }

private:
    static void OnConnection(AppIndicator*, gboolean connected, gpointer self) {
        static_cast<AppIndicatorTray*>(self)->connected_ = connected != FALSE;
    }
    static void OnItem(GtkMenuItem* item, gpointer self) {
        auto* tray = static_cast<AppIndicatorTray*>(self);
        const auto i = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "tvl-index"));
        // An item may have no action; choosing it then does nothing.
        if (i < tray->items_.size() && tray->items_[i].activate) {
            tray->items_[i].activate();
        }
    }
    int picture_;
    AppIndicator* indicator_ = nullptr;
    GtkMenu* menu_ = nullptr;
    bool connected_ = false;
    std::vector<TrayMenuItem> items_;
};

// No notification area: the pictures are remembered, nothing is shown.
class NoTray : public TrayIcon {
public:
    explicit NoTray(int picture) : picture_(picture) {}
    TrayKind kind() const override { return TrayKind::None; }
    bool shown() const override { return false; }
    void setPicture(int picture) override { picture_ = picture; }
    int picture() const override { return picture_; }
    void remove() override {}
    void setMenu(std::vector<TrayMenuItem>, std::size_t) override {}

private:
    int picture_;
};

}  // namespace

// Asks the bus daemon whether the watcher's name has an owner, which doesn't start a service. The
// call can block for up to 2000 ms, and a missing bus, an error or a timeout counts as no watcher.
bool StatusNotifierWatcherOnBus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned != FALSE;
}

std::string DefaultTrayThemeDir() {
    // Beside the program: <program folder>/icons.
    std::error_code ec;
    // The link gives the program's path whatever the working directory: /opt/app/bin/prog leads to
    // /opt/app/bin/icons. If it can't be read, the result is relative to the working directory.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("icons") : (self.parent_path() / "icons").string();
}

std::unique_ptr<TrayIcon> MakeTray(platform::WindowId window, std::uint32_t callbackMessage,
                                   int picture, const std::string& themeDir) {
    const char* env = std::getenv(kTrayOverrideVariable);
    const std::optional<std::string_view> override =
        env != nullptr ? std::optional<std::string_view>(env) : std::nullopt;
    GdkDisplay* display = gdk_display_get_default();
    // Status icons need an X11 notification area (gdkx.h is kept out: its None clashes).
    const bool x11 =
        display != nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(display), "GdkX11Display") == 0;
    // With the override at none, the blocking bus query is skipped and the watcher counts as
    // absent.
    const bool watcher = (override && *override == "none") ? false : StatusNotifierWatcherOnBus();
    switch (ChooseTray(override, watcher, x11)) {
        case TrayKind::AppIndicator:
            return std::make_unique<AppIndicatorTray>(picture, themeDir);
        case TrayKind::StatusIcon:
            // The window and message matter to the status icon alone, as the indicator reports no
            // clicks.
            return std::make_unique<StatusIconTray>(window, callbackMessage, picture, themeDir);
        case TrayKind::None:
            break;
    }
    return std::make_unique<NoTray>(picture);
}

}  // namespace tvl::ui
