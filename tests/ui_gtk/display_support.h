// What the display tests share (the GTK back end under a private X server): bounded waits on
// the default GLib context, scripts evaluated in a window's page, paints that have reached the
// screen, screenshots into TVL_SCREENSHOT_DIR (a directory the binary is compiled with), xdotool
// and pixel reads. Display test binaries only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "client/ui/gtk/webkit_renderer.h"

namespace tvl::ui::testing {

// Runs the default context until `done` holds or `seconds` pass; false on time-out.
bool WaitFor(const std::function<bool()>& done, int seconds = 30);
// The JSON text of `script`'s result in the renderer's page.
std::string Eval(WebKitRenderer& renderer, const std::string& script);
// Waits until the page has drawn its current state on the screen.
void SettlePaint(WebKitRenderer& renderer);
// A page script: the number of different background pictures once all have decoded, else -1.
extern const char* const kPicturesDecoded;
// Saves the whole screen as `name`.png once three frames in a row leave it unchanged.
void Screenshot(WebKitRenderer& renderer, const std::string& name);
// xdotool with `args`; true when it succeeded.
bool Xdo(std::initializer_list<std::string> args);
// Puts the pointer at (x, y), in device pixels, and waits until the X server has it there.
bool MovePointer(int x, int y);
// A real click of button 1 at the middle of `box`, laid out in a window whose top-left corner is
// at `window` (both in logical pixels).
bool ClickAtMiddle(Point window, const Rect& box);
// Runs frames of `renderer`'s window until `done` holds (bounded).
bool WaitForFrames(WebKitRenderer& renderer, const std::function<bool()>& done);
// The mean of R, G and B of the screen pixel at (x, y); -1 when it cannot be read.
int Brightness(int x, int y);

// The display scale GDK_SCALE asks for: 2 or 1.
int Scale();
// "_scale2" at scale 2, else empty: screenshots of each scale keep their own names.
std::string Suffix();

// A display test binary's main: gtest's flags, a private X server of `screen` that GTK uses
// (X11, never Wayland), gtk_init, then `run`'s result; 1 when there is no X server.
int RunOnPrivateDisplay(int argc, char** argv, const std::string& screen,
                        const std::function<int()>& run);

}  // namespace tvl::ui::testing
