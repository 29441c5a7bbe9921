// controls-gallery: shows every control in every state.
//   controls-gallery                      a window (GTK builds)
//   controls-gallery --snapshot FILE [--scale N]
//                                         paints headless into a PNG
//   controls-gallery --report DIR [--suffix S]
//                                         window mode for the display test: prints "ready" with the
//                                         live button's screen point, then after each state change
//                                         of that button the colour read back from the X server,
//                                         saving DIR/gallery-STATE<S>.png; quits after its click
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "controls/forms/headless_display.h"
#include "gallery.h"
#include "platform/message_queue.h"

#ifdef TVL_GALLERY_GTK
#include <gtk/gtk.h>

#include "controls/forms/gtk/gtk_display.h"
#endif

using namespace tvl;
using namespace tvl::controls;
using namespace tvl::controls::forms;

namespace {

int Snapshot(const char* file, double scale) {
    platform::MessageLoop loop;
    HeadlessDisplay display(loop);
    Form form(display);
    tools::BuildGallery(form);
    cairo_surface_t* surface = HeadlessDisplay::Snapshot(form, scale);
    const cairo_status_t status = cairo_surface_write_to_png(surface, file);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "controls-gallery: cannot write %s\n", file);
        return 1;
    }
    return 0;
}

#ifdef TVL_GALLERY_GTK
const char* StateName(DrawState s) {
    switch (s) {
        case DrawState::Normal:
            return "normal";
        case DrawState::Pressed:
            return "pressed";
        case DrawState::Hover:
            return "hover";
        case DrawState::Disabled:
            return "disabled";
    }
    return "?";
}

struct Reporter {
    Form* form = nullptr;
    TPvButton* live = nullptr;
    std::string dir;
    std::string suffix;
    bool ready = false;
    DrawState reported = DrawState::Normal;
    // The state the last finished frame painted: an event may change the live state between
    // that frame and the read-back, and the pixels still show the frame's.
    DrawState drawn = DrawState::Normal;
    bool pending = false;

    // Runs once GTK has finished the frame: reads the window back from the X server.
    static gboolean Idle(gpointer data) {
        auto* self = static_cast<Reporter*>(data);
        self->pending = false;
        self->report();
        return G_SOURCE_REMOVE;
    }

    void report() {
        auto* window = GTK_WIDGET(GtkDisplay::NativeWindow(*form));
        GdkWindow* gdkWindow = gtk_widget_get_window(window);
        gdk_display_sync(gdk_window_get_display(gdkWindow));
        const int scale = gdk_window_get_scale_factor(gdkWindow);
        if (!ready) {
            ready = true;
            int ox = 0;
            int oy = 0;
            gdk_window_get_origin(gdkWindow, &ox, &oy);
            const Rect r = live->rootRect();
            std::printf("ready %d %d %d %d %d\n", (ox + r.x + r.width / 2) * scale,
                        (oy + r.y + r.height / 2) * scale, gdk_window_get_width(gdkWindow) * scale,
                        gdk_window_get_height(gdkWindow) * scale, scale);
            std::fflush(stdout);
            save("normal", gdkWindow, nullptr);
            return;
        }
        if (drawn == reported) {
            return;
        }
        reported = drawn;
        unsigned colour = 0;
        save(StateName(reported), gdkWindow, &colour);
        std::printf("%s %06x\n", StateName(reported), colour);
        std::fflush(stdout);
    }

    void save(const char* state, GdkWindow* gdkWindow, unsigned* colour) {
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(
            gdkWindow, 0, 0, gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
        if (shot == nullptr) {
            return;
        }
        const std::string file = dir + "/gallery-" + state + suffix + ".png";
        gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
        if (colour != nullptr) {
            // The face colour below the caption, in the pixbuf's own (device) pixels.
            const double k = double(gdk_pixbuf_get_width(shot)) / form->width();
            const Rect r = live->rootRect();
            const int x = int((r.x + r.width / 2) * k);
            const int y = int((r.y + r.height - 5) * k);
            const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                              x * gdk_pixbuf_get_n_channels(shot);
            *colour = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
        }
        g_object_unref(shot);
    }
};

int RunWindow(const char* reportDir, const char* suffix) {
    gtk_init(nullptr, nullptr);
    platform::MessageLoop loop;
    GtkDisplay display(loop);
    display.setApplicationTitle("controls-gallery");
    FormSet forms(display);
    Form& form = forms.create();
    TPvButton& live = tools::BuildGallery(form);
    Reporter reporter;
    if (reportDir != nullptr) {
        reporter.form = &form;
        reporter.live = &live;
        reporter.dir = reportDir;
        reporter.suffix = suffix;
        GtkDisplay::SetAfterDraw(form, [&reporter] {
            reporter.drawn = reporter.live->state();
            if (!reporter.pending) {
                reporter.pending = true;
                g_idle_add_full(G_PRIORITY_LOW, &Reporter::Idle, &reporter, nullptr);
            }
        });
        live.onClick = [&form](Control&) {
            std::printf("clicked\n");
            std::fflush(stdout);
            form.close();
        };
    }
    form.setEscapeControl(nullptr);
    form.show();
    forms.run();
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const char* snapshot = nullptr;
    const char* report = nullptr;
    const char* suffix = "";
    double scale = 1;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--snapshot") == 0 && more) {
            snapshot = argv[++i];
        } else if (std::strcmp(argv[i], "--scale") == 0 && more) {
            scale = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--report") == 0 && more) {
            report = argv[++i];
        } else if (std::strcmp(argv[i], "--suffix") == 0 && more) {
            suffix = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: controls-gallery [--snapshot FILE [--scale N]] "
                         "[--report DIR [--suffix S]]\n");
            return 2;
        }
    }
    if (snapshot != nullptr) {
        return Snapshot(snapshot, scale > 0 ? scale : 1);
    }
#ifdef TVL_GALLERY_GTK
    return RunWindow(report, suffix);
#else
    (void)report;
    (void)suffix;
    std::fprintf(stderr, "controls-gallery: built without a display; use --snapshot\n");
    return 2;
#endif
}
