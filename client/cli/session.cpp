#include "client/cli/session.h"

#include <chrono>

#include "client/core/client_context.h"

namespace tvl::cli {

platform::Clock::Duration Session::bound() const {
    return std::chrono::seconds(invocation.timeoutSeconds);
}

bool Session::await(std::initializer_list<std::uint32_t> ids, platform::Message& out) {
    ConsoleWindow::Wait wait = window.waitFor(ids, bound());
    lastEnd = wait.end;
    if (wait.end != ConsoleWindow::End::Message) {
        // `out` is left untouched here, so callers may read it only after true.
        return false;
    }
    out = std::move(wait.message);
    return true;
}

int Session::noAnswer() {
    // Only a stopped wait counts as interrupted; any other value of lastEnd gives the timeout
    // text.
    if (lastEnd == ConsoleWindow::End::Stopped) {
        return report.fail("interrupted");
    }
    return report.fail("no answer within " + std::to_string(invocation.timeoutSeconds) +
                       " s (see --timeout)");
}

bool Session::loggedIn() const {
    return !ctx.session.get().empty() && !ctx.sid.get().empty();
}

int Session::notLoggedIn() {
    return report.fail("not logged in: run `tavrinctl login MOBILE PASSWORD` first");
}

}  // namespace tvl::cli
