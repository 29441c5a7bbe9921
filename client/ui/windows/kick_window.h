// The online-devices window: the devices on line on the account, with a kick button each, a
// "kickauto" button that lets the service choose, and a close button. A kick choice starts the
// kick handshake for the opener (the main window), which hears its UM_NETWORK_RESULT; the window
// then closes with lParam 1 ("connecting"), else with 0.
#pragma once

#include <cstdint>
#include <string>

#include "client/ui/framework/window.h"
#include "client/ui/windows/client_link.h"

namespace tvl::ui {

class CKickWindow : public Window {
public:
    static constexpr Point kSize{530, 450};

    // `deviceText` is the handshake's result: "kick" and the networkstatus answer (ANSI).
    // `client`'s context must outlive the kick worker (it is the client's one context); with
    // none, a choice only closes the window.
    CKickWindow(WindowSystem& system, const CXMLDocument* pack, std::string deviceText,
                ClientLink client);

protected:
    void OnCreate() override;
    bool OnBehavior(const Element& he, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override;

private:
    const service::WorkerEnv* env_;
    std::string deviceText_;
    Element close_;
    Element title_;
    Element deviceList_;
    Element auto_;
    bool acted_ = false;  // one choice per window: a double click starts one handshake
};

// Runs the online-devices window over `owner` (the main window): true when a kick handshake
// was started for it.
bool RunKickWindow(Window& owner, const CXMLDocument* pack, std::string deviceText,
                   ClientLink client);

}  // namespace tvl::ui
