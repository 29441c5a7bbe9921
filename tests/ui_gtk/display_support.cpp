// What the display tests share: bounded waits on the GLib loop, page scripts, settled paints,
// screenshots, xdotool and pixel reads.
#include "tests/ui_gtk/display_support.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "tests/ui_gtk/private_display.h"

namespace tvl::ui::testing {

// Runs the default context until `done` holds or `seconds` pass; false on time-out.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    bool expired = false;
    const guint timer = g_timeout_add_seconds(
        static_cast<guint>(seconds),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!expired) {
        g_source_remove(timer);
    }
    return done();
}

std::string Eval(WebKitRenderer& renderer, const std::string& script) {
    std::optional<std::string> result;
    renderer.evaluate(script, [&](std::string r) { result = std::move(r); });
    EXPECT_TRUE(WaitFor([&] { return result.has_value(); }));
    return result.value_or("");
}

// Waits until the page has drawn its current state on the screen: two animation frames in the
// page (reported through the bridge), then a paint of the toplevel's frame clock.
void SettlePaint(WebKitRenderer& renderer) {
    const int messages = renderer.pageMessages();
    Eval(renderer,
         "requestAnimationFrame(() => requestAnimationFrame(() => "
         "window.webkit.messageHandlers.tvl.postMessage(JSON.stringify({k: 'frame'})))); "
         "return 0;");
    ASSERT_TRUE(WaitFor([&] { return renderer.pageMessages() > messages; }));
    GtkWidget* top = gtk_widget_get_toplevel(renderer.widget());
    GdkFrameClock* clock = gtk_widget_get_frame_clock(top);
    ASSERT_NE(clock, nullptr);
    int painted = 0;
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    gtk_widget_queue_draw(top);
    EXPECT_TRUE(WaitFor([&] { return painted >= 1; }, 10));
    g_signal_handler_disconnect(clock, handler);
    gdk_display_sync(gdk_display_get_default());
}

// The number of background pictures of the page, once all of them have decoded; -1 before.
extern const char* const kPicturesDecoded = R"JS(
    if (!window.tvlPictures) {
      const urls = new Set();
      for (const e of document.querySelectorAll('*')) {
        const m = getComputedStyle(e).backgroundImage.match(/url\("?([^")]+)"?\)/);
        if (m) urls.add(m[1]);
      }
      window.tvlPictures = [...urls].map((u) => { const i = new Image(); i.src = u; return i; });
    }
    return window.tvlPictures.every((i) => i.complete && i.naturalWidth > 0)
        ? window.tvlPictures.length : -1;)JS";

namespace {

GdkPixbuf* CaptureScreen() {
    GdkWindow* root = gdk_get_default_root_window();
    return gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                      gdk_window_get_height(root));
}

bool SamePixels(GdkPixbuf* a, GdkPixbuf* b) {
    guint la = 0;
    guint lb = 0;
    const guint8* pa = gdk_pixbuf_get_pixels_with_length(a, &la);
    const guint8* pb = gdk_pixbuf_get_pixels_with_length(b, &lb);
    return la == lb && std::memcmp(pa, pb, la) == 0;
}

}  // namespace

// Saves the screen once the page's paint has settled: frame after frame until three frames in a
// row leave the screen unchanged (the web process delivers its pictures a few frames late).
void Screenshot(WebKitRenderer& renderer, const std::string& name) {
    std::filesystem::create_directories(TVL_SCREENSHOT_DIR);
    GdkPixbuf* shot = nullptr;
    int unchanged = 0;
    for (int frame = 0; frame < 300 && unchanged < 3; ++frame) {
        SettlePaint(renderer);
        GdkPixbuf* next = CaptureScreen();
        ASSERT_NE(next, nullptr);
        unchanged = shot != nullptr && SamePixels(shot, next) ? unchanged + 1 : 0;
        if (shot != nullptr) {
            g_object_unref(shot);
        }
        shot = next;
    }
    EXPECT_EQ(unchanged, 3) << name << ": the screen never settled";
    const std::string path = std::string(TVL_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
}

// xdotool with `args`; true when it succeeded.
bool Xdo(std::initializer_list<std::string> args) {
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args);
    return RunProgram(all) == 0;
}

bool MovePointer(int x, int y) {
    // "mousemove --sync" waits for the pointer to move, which to where it already is never
    // comes: from there, it steps aside first, so the page still sees a real move.
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    int at_x = -1;
    int at_y = -1;
    gdk_device_get_position(pointer, nullptr, &at_x, &at_y);
    if (at_x * Scale() <= x && x < (at_x + 1) * Scale() && at_y * Scale() <= y &&
        y < (at_y + 1) * Scale() &&
        !Xdo({"mousemove", "--sync", std::to_string(x + 2 * Scale()), std::to_string(y)})) {
        return false;
    }
    return Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

bool ClickAtMiddle(Point window, const Rect& box) {
    // xdotool works in device pixels: logical ones times the display scale.
    const int x = (window.x + (box.left + box.right) / 2) * Scale();
    const int y = (window.y + (box.top + box.bottom) / 2) * Scale();
    return MovePointer(x, y) && Xdo({"click", "1"});
}

// Runs frames of `renderer`'s window until `done` holds (bounded); the compositor is another
// process, so its picture catches up some frames later.
bool WaitForFrames(WebKitRenderer& renderer, const std::function<bool()>& done) {
    for (int frame = 0; frame < 600; ++frame) {
        if (done()) {
            return true;
        }
        SettlePaint(renderer);
    }
    return done();
}

int Brightness(int x, int y) {
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (pixel == nullptr) {
        return -1;
    }
    const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
    const int sum = rgb[0] + rgb[1] + rgb[2];
    g_object_unref(pixel);
    return sum / 3;
}

int Scale() {
    const char* s = std::getenv("GDK_SCALE");
    return s != nullptr && std::string(s) == "2" ? 2 : 1;
}

std::string Suffix() {
    return Scale() == 2 ? "_scale2" : "";
}

int RunOnPrivateDisplay(int argc, char** argv, const std::string& screen,
                        const std::function<int()>& run) {
    ::testing::InitGoogleTest(&argc, argv);
    PrivateDisplay display(screen);
    if (!display.ok()) {
        std::fprintf(stderr, "no private X server (Xvfb)\n");
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    gtk_init(nullptr, nullptr);
    return run();
}

}  // namespace tvl::ui::testing
