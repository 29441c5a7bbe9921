/*
 * Draws a window's shadow in a separate popup kept under that window. The framework hands a bitmap
 * to update, which copies it into a cairo image for the draw handler, while show and hide record
 * whether the shadow is wanted. One place, apply, turns that wish, the image and the screen's
 * composition into visibility and stacking.
 */
#include "client/ui/gtk/gtk_shadow.h"

#include <gtk/gtk.h>

#include <cstring>

namespace tvl::ui {

namespace {

class GtkShadowSurface : public ShadowSurface {
public:
    explicit GtkShadowSurface(std::function<GtkWindow*()> owner) : owner_(std::move(owner)) {
        popup_ = gtk_window_new(GTK_WINDOW_POPUP);  // override-redirect: no manager decides
        g_object_ref_sink(popup_);
        GdkScreen* screen = gtk_widget_get_screen(popup_);
        // Must be set before the popup is realised, since a realised window can't change its
        // visual; without an alpha channel the shadow would be opaque.
        gtk_widget_set_visual(popup_, gdk_screen_get_rgba_visual(screen));
        gtk_widget_set_app_paintable(popup_, TRUE);
        gtk_window_set_accept_focus(GTK_WINDOW(popup_), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(popup_), FALSE);
        // An empty region means the popup takes no input; passing null instead would remove the
        // shape and let it catch clicks.
        cairo_region_t* none = cairo_region_create();
        gtk_widget_input_shape_combine_region(popup_, none);  // kept across realisations
        cairo_region_destroy(none);
        g_signal_connect(popup_, "draw", G_CALLBACK(OnDraw), this);
    }
    ~GtkShadowSurface() override {
        g_signal_handlers_disconnect_by_data(popup_, this);
        gtk_widget_destroy(popup_);
        g_object_unref(popup_);
        if (image_ != nullptr) {
            cairo_surface_destroy(image_);
        }
    }
    void show() override {
        wanted_ = true;
        apply();
    }
    void hide() override {
        wanted_ = false;
        apply();
    }
    void move(int x, int y) override {
        gtk_window_move(GTK_WINDOW(popup_), x, y);
        restack();
    }
    void update(int x, int y, const ShadowBitmap& bitmap) override {
        // The old image goes in either case, so an empty bitmap leaves image_ null and apply hides
        // the popup.
        if (image_ != nullptr) {
            cairo_surface_destroy(image_);
            image_ = nullptr;
        }
        if (bitmap.width > 0 && bitmap.height > 0) {
            image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
            cairo_surface_flush(image_);
            unsigned char* data = cairo_image_surface_get_data(image_);
            const int stride = cairo_image_surface_get_stride(image_);
            for (int row = 0; row < bitmap.height; ++row) {
                // Copied row by row because cairo chooses the stride: in a bitmap 100 wide, row 2
                // starts at pixel 200 and goes to byte 2 * stride. The pixels have to be in
                // cairo's ARGB32 layout already, with premultiplied colour.
                std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride,
                            &bitmap.pixels[static_cast<std::size_t>(row) *
                                           static_cast<std::size_t>(bitmap.width)],
                            static_cast<std::size_t>(bitmap.width) * 4);
            }
            cairo_surface_mark_dirty(image_);
            // The request is a lower limit: unless it shrinks too, going from 400 to 300 wide
            // would stay at 400.
            gtk_widget_set_size_request(popup_, bitmap.width, bitmap.height);
            gtk_window_resize(GTK_WINDOW(popup_), bitmap.width, bitmap.height);
        }
        gtk_window_move(GTK_WINDOW(popup_), x, y);
        gtk_widget_queue_draw(popup_);
        apply();
    }

private:
    // Shown while asked to and the screen is composited; always just below the owner.
    void apply() {
        // Composition is read on each call and nothing here listens for changes, so show, hide or
        // update must be called again after one.
        const bool visible =
            wanted_ && image_ != nullptr && gdk_screen_is_composited(gtk_widget_get_screen(popup_));
        if (visible) {
            gtk_widget_show(popup_);
            restack();
        } else {
            gtk_widget_hide(popup_);
        }
    }
    void restack() {
        GtkWindow* owner = owner_();
        GdkWindow* below = gtk_widget_get_window(popup_);
        GdkWindow* above = owner != nullptr ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
        // A GdkWindow is missing until its widget is realised, and the owner may be gone already;
        // there is then nothing to stack against.
        if (below != nullptr && above != nullptr && gtk_widget_get_mapped(popup_)) {
            gdk_window_restack(below, above, FALSE);
        }
    }
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
        auto* s = static_cast<GtkShadowSurface*>(self);
        // SOURCE replaces the pixels, alpha included; the default operator would blend onto what
        // was there.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (s->image_ != nullptr) {
            cairo_set_source_surface(cr, s->image_, 0, 0);
        } else {
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
        }
        cairo_paint(cr);
        return TRUE;
    }

    std::function<GtkWindow*()> owner_;
    GtkWidget* popup_ = nullptr;
    cairo_surface_t* image_ = nullptr;
    bool wanted_ = false;
};

}  // namespace

GtkShadowDisplay::GtkShadowDisplay(std::function<GtkWindow*(ShadowTarget&)> windowOf)
    : windowOf_(std::move(windowOf)) {}

bool GtkShadowDisplay::Supported() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && gdk_screen_get_rgba_visual(screen) != nullptr;
}

std::unique_ptr<ShadowSurface> GtkShadowDisplay::createSurface(ShadowTarget& target) {
    // The surface keeps a plain pointer to the target, so the target has to outlive it.
    return std::make_unique<GtkShadowSurface>(
        [windowOf = windowOf_, t = &target] { return windowOf(*t); });
}

}  // namespace tvl::ui
