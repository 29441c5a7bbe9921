#include "controls/forms/gtk/gtk_display.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "controls/forms/form.h"
#include "controls/forms/form_controls.h"

namespace tvl::controls::forms {
namespace {

MouseButton ToButton(guint button) {
    switch (button) {
        case 1:
            return MouseButton::Left;
        case 3:
            return MouseButton::Right;
        default:
            return MouseButton::Middle;
    }
}

class GtkFormWindow final : public FormWindow {
public:
    explicit GtkFormWindow(Form& form) : form_(form) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(window_);
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        overlay_ = gtk_overlay_new();
        area_ = gtk_drawing_area_new();
        gtk_widget_set_can_focus(area_, TRUE);
        gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                         GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                         GDK_KEY_PRESS_MASK);
        gtk_container_add(GTK_CONTAINER(overlay_), area_);
        gtk_container_add(GTK_CONTAINER(window_), overlay_);
        g_signal_connect(area_, "draw", G_CALLBACK(&GtkFormWindow::OnDraw), this);
        g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&GtkFormWindow::OnMotion), this);
        g_signal_connect(area_, "button-press-event", G_CALLBACK(&GtkFormWindow::OnPress), this);
        g_signal_connect(area_, "button-release-event", G_CALLBACK(&GtkFormWindow::OnRelease),
                         this);
        g_signal_connect(area_, "leave-notify-event", G_CALLBACK(&GtkFormWindow::OnLeave), this);
        g_signal_connect(area_, "key-press-event", G_CALLBACK(&GtkFormWindow::OnKey), this);
        // The window manager's close button (if any) closes the form.
        g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkFormWindow::OnDelete), this);
    }

    ~GtkFormWindow() override {
        if (syncSource_ != 0) {
            g_source_remove(syncSource_);
        }
        for (auto& [control, editor] : editors_) {
            g_signal_handlers_disconnect_by_data(editor.widget, this);
        }
        g_signal_handlers_disconnect_by_data(area_, this);
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }

    void setVisible(bool visible) override {
        if (visible) {
            gtk_widget_set_size_request(area_, form_.width(), form_.height());
            gtk_widget_show_all(window_);
            syncEditors(form_);
            gtk_widget_grab_focus(area_);
        } else {
            gtk_widget_hide(window_);
        }
    }
    void setUrgent(bool urgent) override {
        gtk_window_set_urgency_hint(GTK_WINDOW(window_), urgent ? TRUE : FALSE);
    }
    void setTitle(const std::string& title) override {
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    }
    void setKeepAbove(bool above) override {
        gtk_window_set_keep_above(GTK_WINDOW(window_), above);
    }
    void damage(const Rect& r, DamageKind) override {
        gtk_widget_queue_draw_area(area_, r.x, r.y, r.width, r.height);
        // Every change of the tree damages it, so the native editors follow from here (outside
        // the paint, where adding widgets is not allowed).
        if (syncSource_ == 0) {
            syncSource_ = g_idle_add(&GtkFormWindow::OnSync, this);
        }
    }
    void beginMoveDrag() override {
        gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, int(pressRootX_), int(pressRootY_),
                                   pressTime_);
    }
    bool maximized() const override { return gtk_window_is_maximized(GTK_WINDOW(window_)); }
    void setTooltip(const std::string& text) override {
        gtk_widget_set_tooltip_text(area_, text.empty() ? nullptr : text.c_str());
    }

    GtkWidget* window() const { return window_; }

    void controlRemoved(Control& control) override {
        for (auto it = editors_.begin(); it != editors_.end();) {
            bool inside = false;
            for (const Control* c = it->first; c != nullptr; c = c->parent()) {
                inside = inside || c == &control;
            }
            if (inside) {
                g_signal_handlers_disconnect_by_data(it->second.widget, this);
                gtk_widget_destroy(it->second.outer);
                it = editors_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // A native editor laid over an edit field or memo.
    struct Editor {
        GtkWidget* outer = nullptr;   // what sits in the overlay
        GtkWidget* widget = nullptr;  // the GtkEntry or GtkTextView
        std::string shownText;
    };

    static std::string Css(const Font& f, Color fg, Color bg, const char* node) {
        char css[512];
        std::snprintf(css, sizeof css,
                      "%s { font-family: %s; font-size: %dpx; font-weight: %s; color: #%06x; "
                      "background-color: #%06x; background-image: none; border: none; "
                      "box-shadow: none; padding: 0 3px; min-height: 0; }",
                      node, f.family.c_str(), f.pixelSize, f.bold ? "bold" : "normal", fg.rgb(),
                      bg.rgb());
        return css;
    }

    static void Style(GtkWidget* widget, const std::string& css) {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(provider);
    }

    static gboolean OnSync(gpointer data) {
        auto* self = static_cast<GtkFormWindow*>(data);
        self->syncSource_ = 0;
        self->syncEditors(self->form_);
        return G_SOURCE_REMOVE;
    }

    static void OnEntryChanged(GtkEditable* editable, GtkFormWindow* self) {
        for (auto& [control, editor] : self->editors_) {
            if (editor.widget == GTK_WIDGET(editable)) {
                editor.shownText = gtk_entry_get_text(GTK_ENTRY(editable));
                static_cast<TEdit*>(control)->userEdited(editor.shownText);
            }
        }
    }

    void syncEditors(Container& box) {
        for (const auto& child : box.children()) {
            Control* c = child.get();
            auto* edit = dynamic_cast<TEdit*>(c);
            auto* memo = dynamic_cast<TMemo*>(c);
            if (edit != nullptr || memo != nullptr) {
                syncEditor(*c, edit, memo);
            } else if (c->isContainer()) {
                syncEditors(static_cast<Container&>(*c));
            }
        }
    }

    void syncEditor(Control& c, TEdit* edit, TMemo* memo) {
        auto [it, added] = editors_.try_emplace(&c);
        Editor& e = it->second;
        if (added) {
            if (edit != nullptr) {
                e.widget = e.outer = gtk_entry_new();
                gtk_entry_set_has_frame(GTK_ENTRY(e.widget), FALSE);
                Style(e.widget, Css(c.font(), c.font().color, edit->color, "entry"));
                g_signal_connect(e.widget, "changed", G_CALLBACK(&GtkFormWindow::OnEntryChanged),
                                 this);
            } else {
                e.widget = gtk_text_view_new();
                gtk_text_view_set_editable(GTK_TEXT_VIEW(e.widget), FALSE);
                gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(e.widget), FALSE);
                gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(e.widget), GTK_WRAP_WORD_CHAR);
                // Text off the frame, as a memo's inner margin.
                gtk_text_view_set_left_margin(GTK_TEXT_VIEW(e.widget), 6);
                gtk_text_view_set_right_margin(GTK_TEXT_VIEW(e.widget), 6);
                gtk_text_view_set_top_margin(GTK_TEXT_VIEW(e.widget), 4);
                Style(e.widget, Css(c.font(), c.font().color, memo->color, "textview text"));
                e.outer = gtk_scrolled_window_new(nullptr, nullptr);
                gtk_container_add(GTK_CONTAINER(e.outer), e.widget);
            }
            gtk_widget_set_halign(e.outer, GTK_ALIGN_START);
            gtk_widget_set_valign(e.outer, GTK_ALIGN_START);
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), e.outer);
        }
        // Inset by the painted frame, so the field's frame colour stays visible around it.
        const Rect r = c.rootRect();
        const int inset = edit != nullptr && edit->frameVisible ? 1 : 0;
        gtk_widget_set_margin_start(e.outer, r.x + inset);
        gtk_widget_set_margin_top(e.outer, r.y + inset);
        gtk_widget_set_size_request(e.outer, r.width - 2 * inset, r.height - 2 * inset);
        gtk_widget_set_visible(e.outer, c.showing());
        if (e.widget != e.outer) {  // an entry is its own outer widget: keep it hidden
            gtk_widget_set_visible(e.widget, TRUE);
        }
        gtk_widget_set_sensitive(e.outer, c.enabled());
        const std::string text = edit != nullptr ? edit->text() : memo->text();
        if (text != e.shownText) {
            e.shownText = text;
            if (edit != nullptr) {
                gtk_entry_set_text(GTK_ENTRY(e.widget), text.c_str());
                gtk_editable_set_editable(GTK_EDITABLE(e.widget), !edit->readOnly);
            } else {
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(e.widget));
                gtk_text_buffer_set_text(buffer, text.c_str(), int(text.size()));
                GtkTextIter end;
                gtk_text_buffer_get_end_iter(buffer, &end);
                gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(e.widget), &end, 0, FALSE, 0, 0);
            }
        }
    }

    static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, GtkFormWindow* self) {
        // Paint into an image surface at the window's scale (the glow reads the pixels back),
        // then copy it to the window in one step.
        const int scale = gtk_widget_get_scale_factor(widget);
        Form& form = self->form_;
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, form.width() * scale, form.height() * scale);
        cairo_t* pc = cairo_create(surface);
        cairo_scale(pc, scale, scale);
        form.paintForm(pc);
        cairo_destroy(pc);
        cairo_save(cr);
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
        if (self->afterDraw_) {
            self->afterDraw_();
        }
        return TRUE;
    }
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* e, GtkFormWindow* self) {
        self->form_.pointerMotion(int(std::floor(e->x)), int(std::floor(e->y)));
        return TRUE;
    }
    static gboolean OnPress(GtkWidget*, GdkEventButton* e, GtkFormWindow* self) {
        if (e->type != GDK_BUTTON_PRESS) {
            return TRUE;  // GTK's own double/triple events: the router works them out itself
        }
        self->pressRootX_ = e->x_root;
        self->pressRootY_ = e->y_root;
        self->pressTime_ = e->time;
        // The second press of a double click: same button, within the system's time and
        // distance.
        GtkSettings* settings = gtk_settings_get_default();
        int time = 400;
        int distance = 5;
        g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance",
                     &distance, nullptr);
        const bool dbl = self->lastButton_ == e->button &&
                         e->time - self->lastTime_ <= guint(time) &&
                         std::abs(e->x - self->lastX_) <= distance &&
                         std::abs(e->y - self->lastY_) <= distance && !self->lastWasDouble_;
        self->lastWasDouble_ = dbl;
        self->lastButton_ = e->button;
        self->lastTime_ = e->time;
        self->lastX_ = e->x;
        self->lastY_ = e->y;
        self->form_.buttonPress(ToButton(e->button), int(std::floor(e->x)), int(std::floor(e->y)),
                                dbl);
        return TRUE;
    }
    static gboolean OnRelease(GtkWidget*, GdkEventButton* e, GtkFormWindow* self) {
        self->form_.buttonRelease(ToButton(e->button), int(std::floor(e->x)),
                                  int(std::floor(e->y)));
        return TRUE;
    }
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, GtkFormWindow* self) {
        // Leaving for an implicit grab or an inferior is not leaving the form.
        if (e->mode == GDK_CROSSING_NORMAL) {
            self->form_.pointerLeft();
        }
        return TRUE;
    }
    static gboolean OnKey(GtkWidget*, GdkEventKey* e, GtkFormWindow* self) {
        Key key = Key::Other;
        switch (e->keyval) {
            case GDK_KEY_Tab:
                key = (e->state & GDK_SHIFT_MASK) ? Key::BackTab : Key::Tab;
                break;
            case GDK_KEY_ISO_Left_Tab:
                key = Key::BackTab;
                break;
            case GDK_KEY_space:
                key = Key::Space;
                break;
            case GDK_KEY_Return:
            case GDK_KEY_KP_Enter:
                key = Key::Return;
                break;
            case GDK_KEY_Escape:
                key = Key::Escape;
                break;
            default:
                return FALSE;
        }
        self->form_.keyPress(key);
        return TRUE;
    }
    static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkFormWindow* self) {
        self->form_.close();
        return TRUE;
    }

    Form& form_;
    GtkWidget* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* area_ = nullptr;
    std::map<Control*, Editor> editors_;
    guint syncSource_ = 0;
    double pressRootX_ = 0;
    double pressRootY_ = 0;
    guint32 pressTime_ = 0;
    guint lastButton_ = 0;
    guint32 lastTime_ = 0;
    double lastX_ = 0;
    double lastY_ = 0;
    bool lastWasDouble_ = false;

public:
    std::function<void()> afterDraw_;
};

}  // namespace

GtkDisplay::GtkDisplay(platform::MessageLoop& loop)
    : loop_(loop),
      source_(std::make_unique<platform::glib::MessageLoopSource>(loop, g_main_context_default(),
                                                                  nullptr)) {}

GtkDisplay::~GtkDisplay() = default;

std::unique_ptr<FormWindow> GtkDisplay::createWindow(Form& form) {
    return std::make_unique<GtkFormWindow>(form);
}

void* GtkDisplay::NativeWindow(Form& form) {
    return static_cast<GtkFormWindow&>(form.window()).window();
}

void GtkDisplay::SetAfterDraw(Form& form, std::function<void()> f) {
    static_cast<GtkFormWindow&>(form.window()).afterDraw_ = std::move(f);
}

namespace {

struct PendingShot {
    Form* form = nullptr;
    std::string file;
    std::function<void()> then;
    bool queued = false;
};

gboolean SaveShot(gpointer data) {
    PendingShot& shot = **static_cast<std::shared_ptr<PendingShot>*>(data);
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(GtkDisplay::NativeWindow(*shot.form)));
    gdk_display_sync(gdk_window_get_display(w));
    GdkPixbuf* picture =
        gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
    if (picture != nullptr) {
        gdk_pixbuf_save(picture, shot.file.c_str(), "png", nullptr, nullptr);
        g_object_unref(picture);
    }
    if (shot.then) {
        shot.then();
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void GtkDisplay::ScreenshotWhenDrawn(Form& form, std::string file, std::function<void()> then) {
    auto shot = std::make_shared<PendingShot>(PendingShot{&form, std::move(file), std::move(then)});
    SetAfterDraw(form, [shot] {
        if (!shot->queued) {
            shot->queued = true;
            g_idle_add_full(
                G_PRIORITY_LOW, &SaveShot, new std::shared_ptr<PendingShot>(shot),
                [](gpointer data) { delete static_cast<std::shared_ptr<PendingShot>*>(data); });
        }
    });
}

void GtkDisplay::processMessages() {
    while (g_main_context_pending(nullptr) && !source_->quitSeen()) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

bool GtkDisplay::runUntil(const std::function<bool()>& done) {
    if (done()) {
        return true;
    }
    return platform::glib::IterateUntil(*source_, g_main_context_default(), done);
}

DialogResult GtkDisplay::messageBox(Form* owner, const std::string& text,
                                    const std::string& caption, MessageBoxIcon icon,
                                    MessageBoxButtons buttons) {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (icon) {
        case MessageBoxIcon::Information:
            type = GTK_MESSAGE_INFO;
            break;
        case MessageBoxIcon::Exclamation:
            type = GTK_MESSAGE_WARNING;
            break;
        case MessageBoxIcon::Error:
            type = GTK_MESSAGE_ERROR;
            break;
        case MessageBoxIcon::Question:
            type = GTK_MESSAGE_QUESTION;
            break;
        case MessageBoxIcon::None:
            break;
    }
    const GtkButtonsType gtkButtons = buttons == MessageBoxButtons::Ok ? GTK_BUTTONS_OK
                                      : buttons == MessageBoxButtons::OkCancel
                                          ? GTK_BUTTONS_OK_CANCEL
                                          : GTK_BUTTONS_YES_NO;
    GtkWindow* parent = owner ? GTK_WINDOW(NativeWindow(*owner)) : nullptr;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, gtkButtons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    switch (response) {
        case GTK_RESPONSE_OK:
            return DialogResult::Ok;
        case GTK_RESPONSE_YES:
            return DialogResult::Yes;
        case GTK_RESPONSE_NO:
            return DialogResult::No;
        default:
            return buttons == MessageBoxButtons::YesNo ? DialogResult::No : DialogResult::Cancel;
    }
}

std::optional<std::string> GtkDisplay::selectFolder(Form* owner, const std::string& title) {
    GtkWindow* parent = owner ? GTK_WINDOW(NativeWindow(*owner)) : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        // A pick without a local path (a remote location) counts as a cancel.
        if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = path;
            g_free(path);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

}  // namespace tvl::controls::forms
