#include "client/ui/windows/login_chain.h"

#include <memory>

#include "client/ui/framework/window.h"
#include "client/ui/windows/find_pwd_window.h"
#include "client/ui/windows/login_window.h"
#include "client/ui/windows/register_window.h"

namespace tvl::ui {

namespace {

constexpr Rect kChainRect{0, 0, 670, 500};
constexpr std::intptr_t kWantsRegister = 1;
constexpr std::intptr_t kWantsReset = 2;

bool AsksToQuit(const ModalResult& r) {
    return r.end == ModalResult::End::Closed && r.wParam == 1 && r.lParam == 0;
}

LoginChainEnd Quit(Window& main) {
    main.PostClose(0, 0);
    return LoginChainEnd::Quit;
}

}  // namespace

LoginChainEnd RunLoginChain(Window& main, ClientLink client, const CXMLDocument* pack) {
    WindowSystem& system = main.system();
    for (;;) {
        ModalResult r;
        {
            CLoginWindow login(system, client, pack);
            r = RunModal(main, login, kChainRect);
        }
        if (r.end == ModalResult::End::Quit) {
            return LoginChainEnd::Quit;
        }
        if (r.end != ModalResult::End::Closed) {
            return LoginChainEnd::Ended;
        }
        if (r.wParam == 1) {
            return Quit(main);
        }
        std::unique_ptr<Window> next;
        if (r.lParam == kWantsRegister) {
            next = std::make_unique<CRegisterWindow>(system, client, pack);
        } else if (r.lParam == kWantsReset) {
            next = std::make_unique<CFindPwdWindow>(system, client, pack);
        } else {
            return LoginChainEnd::Ended;
        }
        const ModalResult second = RunModal(main, *next, kChainRect);
        next.reset();
        if (second.end == ModalResult::End::Quit) {
            return LoginChainEnd::Quit;
        }
        if (AsksToQuit(second)) {
            return Quit(main);
        }
        // "back" closes with (1, 1): the log-in window again.
        if (second.end != ModalResult::End::Closed || second.wParam != 1) {
            return LoginChainEnd::Ended;
        }
    }
}

}  // namespace tvl::ui
