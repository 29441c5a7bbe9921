#include "client/ui/windows/tray_actions.h"

#include <unistd.h>

#include <cstdio>

#include "platform/endpoints.h"
#include "platform/shell_open.h"

namespace tvl::ui {

std::optional<TrayAction> TrayActionOf(std::string_view id) {
    if (id == "showmainwnd") {
        return TrayAction::ShowMainWindow;
    }
    if (id == "goweb") {
        return TrayAction::GoWeb;
    }
    if (id == "quit") {
        return TrayAction::Quit;
    }
    return std::nullopt;
}

Window& CoveringWindow(Window& main) {
    Window* covering = &main;
    while (Window* child = main.system().modalChildOf(*covering)) {
        if (child->windowClass().kind == WindowKind::Menu) {
            break;
        }
        covering = child;
    }
    return *covering;
}

void RunTrayAction(TrayAction action, Window& main) {
    switch (action) {
        case TrayAction::ShowMainWindow: {
            if (main.native() != nullptr) {
                main.native()->show();
            }
            Window& covering = CoveringWindow(main);
            if (NativeWindow* native = covering.native()) {
                native->show();
                native->raise();
                native->focus();
            }
            break;
        }
        case TrayAction::GoWeb:
            platform::OpenUrl(platform::CurrentEndpoints().homeUrl);
            break;
        case TrayAction::Quit:
            std::fflush(nullptr);  // the debug log itself is unbuffered
            ::_exit(0);
    }
}

}  // namespace tvl::ui
