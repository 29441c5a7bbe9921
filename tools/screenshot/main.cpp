// tvl-screenshot: saves the X screen (or one window, by id) as a PNG once it has settled: the
// picture is taken again every 200 ms until it is not one plain colour and three takes in a row
// are the same (at most 20 s). The demo and manual checks use it under Xvfb, where no desktop
// screenshot tool runs.
//
//   tvl-screenshot OUT.png [WINDOW-ID]
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

GdkPixbuf* Take(GdkWindow* window) {
    return gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                      gdk_window_get_height(window));
}

bool Same(GdkPixbuf* a, GdkPixbuf* b) {
    if (a == nullptr || b == nullptr ||
        gdk_pixbuf_get_byte_length(a) != gdk_pixbuf_get_byte_length(b)) {
        return false;
    }
    return std::memcmp(gdk_pixbuf_read_pixels(a), gdk_pixbuf_read_pixels(b),
                       gdk_pixbuf_get_byte_length(a)) == 0;
}

bool Plain(GdkPixbuf* p) {
    const guint8* px = gdk_pixbuf_read_pixels(p);
    const gsize n = gdk_pixbuf_get_byte_length(p);
    const int step = gdk_pixbuf_get_n_channels(p);
    for (gsize i = static_cast<gsize>(step); i + 2 < n; i += static_cast<gsize>(step)) {
        if (px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2]) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tvl-screenshot OUT.png [WINDOW-ID]\n");
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gdk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "tvl-screenshot: cannot open the display\n");
        return 1;
    }
    GdkWindow* window = gdk_get_default_root_window();
    if (argc == 3) {
        const unsigned long xid = std::strtoul(argv[2], nullptr, 0);
        window = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), xid);
        if (window == nullptr) {
            std::fprintf(stderr, "tvl-screenshot: no window %s\n", argv[2]);
            return 1;
        }
    }
    GdkPixbuf* shot = nullptr;
    int same = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && same < 2) {
        GdkPixbuf* next = Take(window);
        if (next == nullptr) {
            break;
        }
        same = (!Plain(next) && Same(shot, next)) ? same + 1 : 0;
        if (shot != nullptr) {
            g_object_unref(shot);
        }
        shot = next;
        if (same < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    if (shot == nullptr) {
        std::fprintf(stderr, "tvl-screenshot: the window could not be read\n");
        return 1;
    }
    if (same < 2) {
        std::fprintf(stderr, "tvl-screenshot: the screen did not settle; saving the last take\n");
    }
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr);
    g_object_unref(shot);
    if (!saved) {
        std::fprintf(stderr, "tvl-screenshot: %s\n",
                     error != nullptr ? error->message : "save failed");
        g_clear_error(&error);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return same >= 2 ? 0 : 1;
}
