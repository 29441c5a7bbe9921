// The wizard on a real X display: shows the four pages one after another and saves each as
// the X server has it (DIR/wizard-PAGE<SUFFIX>.png). Each capture waits for the frame of its
// page to be painted; a blank capture fails.
//   tvl_wizard_display_test DIR [SUFFIX]
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "controls/forms/gtk/gtk_display.h"
#include "installer/wizard/main_frm.h"

using namespace tvl;
using namespace tvl::controls::forms;
using namespace tvl::installer;

namespace {

constexpr const char* kPageNames[] = {"welcome", "options", "progress", "finish"};

struct Shooter {
    TMain_Frm* frm = nullptr;
    std::string dir;
    std::string suffix;
    int page = 0;
    bool pending = false;
    bool redrawn = false;
    int failures = 0;

    static gboolean Idle(gpointer data) {
        auto* self = static_cast<Shooter*>(data);
        self->pending = false;
        // The first paint of a page comes before the native editors follow it (they are synced
        // on idle; the path field would still show on the progress page): one more full paint.
        if (!self->redrawn) {
            self->redrawn = true;
            gtk_widget_queue_draw(GTK_WIDGET(GtkDisplay::NativeWindow(*self->frm)));
            return G_SOURCE_REMOVE;
        }
        self->capture();
        return G_SOURCE_REMOVE;
    }

    void capture() {
        if (page >= 4 || frm->activePage() != page) {
            return;
        }
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(GtkDisplay::NativeWindow(*frm)));
        gdk_display_sync(gdk_window_get_display(window));
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                     gdk_window_get_height(window));
        if (shot == nullptr) {
            std::fprintf(stderr, "no capture of page %d\n", page);
            ++failures;
        } else {
            if (Blank(shot)) {
                std::fprintf(stderr, "page %s is blank\n", kPageNames[page]);
                ++failures;
            }
            const std::string file = dir + "/wizard-" + kPageNames[page] + suffix + ".png";
            gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
            std::printf("%s %dx%d\n", file.c_str(), gdk_pixbuf_get_width(shot),
                        gdk_pixbuf_get_height(shot));
            g_object_unref(shot);
        }
        ++page;
        redrawn = false;
        if (page == 4) {
            frm->close();
        } else {
            frm->showPage(page);
        }
    }

    // One colour everywhere: nothing was painted.
    static bool Blank(GdkPixbuf* shot) {
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        const int stride = gdk_pixbuf_get_rowstride(shot);
        const int channels = gdk_pixbuf_get_n_channels(shot);
        const guchar* first = pixels;
        for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 7) {
            for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 7) {
                const guchar* p = pixels + y * stride + x * channels;
                if (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) {
                    return false;
                }
            }
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "usage: tvl_wizard_display_test DIR [SUFFIX] (needs a display)\n");
        return 2;
    }
    platform::MessageLoop loop;
    GtkDisplay display(loop);
    display.setApplicationTitle(std::string(kWizardTitle));
    FormSet forms(display);
    TMain_Frm& frm = forms.create<TMain_Frm>(WizardHooks{});
    // The progress page as it looks in the middle of an installation.
    frm.RzProgressBar2->setPercent(62);
    frm.Label5->setCaption(ProgressLabel(62));
    Shooter shooter;
    shooter.frm = &frm;
    shooter.dir = argv[1];
    shooter.suffix = argc > 2 ? argv[2] : "";
    GtkDisplay::SetAfterDraw(frm, [&shooter] {
        if (!shooter.pending) {
            shooter.pending = true;
            g_idle_add_full(G_PRIORITY_LOW, &Shooter::Idle, &shooter, nullptr);
        }
    });
    frm.show();
    forms.run();
    return shooter.failures == 0 && shooter.page == 4 ? 0 : 1;
}
