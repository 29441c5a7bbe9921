#include "client/ui/framework/window_class.h"

#include <algorithm>
#include <array>

namespace tvl::ui {

namespace {

constexpr Rect kMainStrip{40, 0, 950, 40};
constexpr Rect kDialogStrip{40, 0, 620, 40};

constexpr std::array kClasses{
    WindowClass{"tvlMain", "index.html", kMainStrip, 2, WindowKind::Main},
    WindowClass{"tvlTitleMenu", "titlemenu.html", kDialogStrip, 2, WindowKind::Menu},
    WindowClass{"tvlTrayMenu", "titles.html", kDialogStrip, 2, WindowKind::Menu},
    WindowClass{"tvlLogin", "login.html", kDialogStrip, 2, WindowKind::Child},
    WindowClass{"tvlRegister", "register.html", kDialogStrip, 2, WindowKind::Child},
    WindowClass{"tvlFindPwd", "findpwd.html", kDialogStrip, 2, WindowKind::Child},
    WindowClass{"tvlUser", "person.html", kDialogStrip, 4, WindowKind::Child},
    WindowClass{"tvlKick", "kick.html", kDialogStrip, 2, WindowKind::Child},
    WindowClass{"tvlMsg", "msg.html", kDialogStrip, 2, WindowKind::Child},
    WindowClass{"tvlAbout", "about.html", kDialogStrip, 2, WindowKind::Child},
    WindowClass{"tvlAddZzh", "addzzh.html", kDialogStrip, 2, WindowKind::Child},
    WindowClass{"tvlCeSu", "cesu.html", kDialogStrip, 2, WindowKind::Child},
};

}  // namespace

std::span<const WindowClass> WindowClasses() {
    return kClasses;
}

const WindowClass* FindWindowClass(std::string_view name) {
    for (const WindowClass& cls : kClasses) {
        if (cls.name == name) {
            return &cls;
        }
    }
    return nullptr;
}

HitTest StripHitTest(const WindowClass& cls, int x, int y, bool onBehaviorElement) {
    if (cls.kind == WindowKind::Menu || onBehaviorElement) {
        return HitTest::Client;
    }
    const Rect& s = cls.strip;
    const bool inside = x >= s.left && x < s.right && y >= s.top && y < s.bottom;
    return inside ? HitTest::Caption : HitTest::Client;
}

Rect CentreOn(const Rect& owner, Point size) {
    const int left = owner.left + (owner.width() - size.x) / 2;
    const int top = owner.top + (owner.height() - size.y) / 2;
    return Rect{left, top, left + size.x, top + size.y};
}

Rect ClampInto(const Rect& rect, const Rect& area) {
    const int left = std::max(area.left, std::min(rect.left, area.right - rect.width()));
    const int top = std::max(area.top, std::min(rect.top, area.bottom - rect.height()));
    return Rect{left, top, left + rect.width(), top + rect.height()};
}

Rect PlaceMenu(Point cursor, Point size, const Rect& workArea) {
    int left = cursor.x;
    int top = cursor.y;
    if (left + size.x > workArea.right) {
        left = cursor.x - size.x;
    }
    if (top + size.y > workArea.bottom) {
        top = cursor.y - size.y;
    }
    return ClampInto(Rect{left, top, left + size.x, top + size.y}, workArea);
}

}  // namespace tvl::ui
