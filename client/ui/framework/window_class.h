// The window kinds of the client: class name, page, caption strip and shadow size, and the pure
// geometry the framework needs (strip hit test, centring, menu placement).
#pragma once

#include <span>
#include <string_view>

#include "client/ui/framework/wnd_shadow.h"

namespace tvl::ui {

// Rectangles in pixels, right and bottom exclusive (logical pixels at any display scale).
using Rect = ShadowRect;

struct Point {
    int x = 0;
    int y = 0;
};

enum class WindowKind {
    Main,   // lives the whole process; its end posts quit
    Child,  // a dialog run modally by its owner
    Menu,   // topmost, no taskbar entry, closes when it loses the focus; no caption strip
};

struct WindowClass {
    std::string_view name;  // "tvlMain"
    std::string_view page;  // "index.html"
    Rect strip;             // caption strip in client coordinates (menus ignore theirs)
    int shadowSize = 0;
    WindowKind kind = WindowKind::Child;
};

// Every window kind, in the order of the client's class table.
std::span<const WindowClass> WindowClasses();
// The kind registered under `name`; null when none.
const WindowClass* FindWindowClass(std::string_view name);

enum class HitTest {
    Client,   // the press goes to the page
    Caption,  // the press starts moving the window
};

// Where a press at (x, y) in client coordinates goes. Left and top edges of the strip are in,
// right and bottom out; menus have no strip; a press on an element with a behaviour (the close
// link in a dialog's strip) goes to the element.
HitTest StripHitTest(const WindowClass& cls, int x, int y, bool onBehaviorElement);

// `size` centred on `owner` (screen coordinates).
Rect CentreOn(const Rect& owner, Point size);
// `rect` moved (not resized) so that it lies inside `area`; a rect larger than the area keeps
// its left and top edges on the area's.
Rect ClampInto(const Rect& rect, const Rect& area);
// A menu of `size` at the cursor, kept inside `workArea`: it opens to the left or upwards when it
// would cross the right or bottom edge (a panel at the top or right), then is clamped.
Rect PlaceMenu(Point cursor, Point size, const Rect& workArea);

}  // namespace tvl::ui
