/*
 * Picks a tray kind from an override and two desktop facts, maps picture numbers to icon names,
 * and implements a tray that only records. Its simulated clicks share one posting path to the
 * window's queue. After removal, picture changes and clicks are dropped, while a new menu is still
 * stored.
 */
#include "client/ui/framework/tray.h"

#include <algorithm>

namespace tvl::ui {

TrayKind ChooseTray(std::optional<std::string_view> override, bool watcherOnBus,
                    bool statusIconAvailable) {
    // An absent override equals none of these strings, so it falls through like an unknown one;
    // the match is exact and case-sensitive.
    if (override == "appindicator") {
        return TrayKind::AppIndicator;
    }
    if (override == "statusicon") {
        return TrayKind::StatusIcon;
    }
    if (override == "none") {
        return TrayKind::None;
    }
    if (watcherOnBus) {
        return TrayKind::AppIndicator;
    }
    return statusIconAvailable ? TrayKind::StatusIcon : TrayKind::None;
}

std::string_view TrayKindName(TrayKind kind) {
    switch (kind) {
        case TrayKind::AppIndicator:
            return "appindicator";
        case TrayKind::StatusIcon:
            return "statusicon";
        case TrayKind::None:
            break;
    }
    return "none";
}

std::string TrayIconName(int picture) {
    // Out-of-range numbers take the nearest end: 0 gives "tavrinwifi-101", 200 gives
    // "tavrinwifi-105".
    return "tavrinwifi-" + std::to_string(std::clamp(picture, kTrayPictureFirst, kTrayPictureLast));
}

HeadlessTray::HeadlessTray(platform::WindowId window, std::uint32_t callbackMessage, int picture)
    : window_(window), message_(callbackMessage), picture_(picture), pictures_{picture} {}

void HeadlessTray::setPicture(int picture) {
    if (!removed_) {
        picture_ = picture;
        // Setting the same picture twice records it twice.
        pictures_.push_back(picture);
    }
}

void HeadlessTray::setMenu(std::vector<TrayMenuItem> items, std::size_t /*activation*/) {
    menu_ = std::move(items);
}

bool HeadlessTray::doubleClick() {
    return post(kTrayLeftDoubleClick);
}

bool HeadlessTray::rightPress() {
    return post(kTrayRightPress);
}

bool HeadlessTray::post(std::intptr_t mouse) {
    // The removed check comes first, so nothing is queued then; false also covers a failed post.
    return !removed_ && platform::PostMessage(window_, message_, kTrayIconId, mouse);
}

}  // namespace tvl::ui
