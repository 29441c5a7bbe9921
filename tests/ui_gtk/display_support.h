// Helpers of the display tests: bounded waits on the GLib loop, script evaluation, paint
// settling, whole-screen screenshots, xdotool.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "client/ui/gtk/webkit_renderer.h"

namespace tvl::ui::testing {

// Runs the default context until `done` holds or `seconds` pass; false on time-out.
bool WaitFor(const std::function<bool()>& done, int seconds = 30);
// Runs `script` in the page; its result as text.
std::string Eval(WebKitRenderer& renderer, const std::string& script);
// Waits until the page has drawn its current state on the screen: two animation frames in the
// page (reported through the bridge), then a paint of the toplevel's frame clock.
void SettlePaint(WebKitRenderer& renderer);
// The number of background pictures of the page, once all of them have decoded; -1 before.
extern const char* const kPicturesDecoded;
GdkPixbuf* CaptureScreen();
bool SamePixels(GdkPixbuf* a, GdkPixbuf* b);
// Saves the screen as TVL_SCREENSHOT_DIR/NAME.png once the page's paint has settled: frame after
// frame until three frames in a row leave the screen unchanged.
void Screenshot(WebKitRenderer& renderer, const std::string& name);
// xdotool with `args`; true when it succeeded.
bool Xdo(std::initializer_list<std::string> args);

}  // namespace tvl::ui::testing
