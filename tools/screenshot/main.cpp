// tvl-screenshot: saves the X screen (or one window, by id) as a PNG. The demo and manual checks
// use it under Xvfb, where no desktop screenshot tool runs.
//
//   tvl-screenshot OUT.png [WINDOW-ID]
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
    if (shot == nullptr) {
        std::fprintf(stderr, "tvl-screenshot: the window could not be read\n");
        return 1;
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
    return 0;
}
