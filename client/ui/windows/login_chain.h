// The main window's log-in chain: the log-in window, and from it, on the user's choice, the
// registration or the password-reset window, whose "back" leads to the log-in window again.
// Each runs modally over the main window at 670 x 500, centred on it.
//
// The chain ends when a window closes with (0, 0) (closed, or logged in: the caller reads the
// context's log-in afterwards). A close with wParam 1 and lParam 0 (a message box asked to quit)
// closes the main window too. UI thread only.
#pragma once

#include "client/ui/windows/client_link.h"

namespace tvl::ui {

class CXMLDocument;
class Window;

enum class LoginChainEnd {
    Ended,  // the chain is over; the main window stays
    Quit,   // close was posted to the main window (or the loop is quitting)
};

LoginChainEnd RunLoginChain(Window& main, ClientLink client, const CXMLDocument* pack);

}  // namespace tvl::ui
