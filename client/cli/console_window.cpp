/*
 * Turns messages delivered by the loop into one blocking call for a command. While waitFor runs
 * the loop, handleMessage sets a flag for a timer or stop message and queues results in inbox_;
 * the loop's condition reads both. A result that no wait has asked for stays queued for a later
 * one.
 */
#include "client/cli/console_window.h"

#include <algorithm>
#include <utility>

#include "client/core/messages.h"

namespace tvl::cli {

ConsoleWindow::ConsoleWindow(platform::MessageLoop& loop)
    : loop_(loop), id_(loop.createWindow(this)) {}

ConsoleWindow::~ConsoleWindow() {
    loop_.destroyWindow(id_);
}

ConsoleWindow::Wait ConsoleWindow::waitFor(std::initializer_list<std::uint32_t> ids,
                                           std::optional<platform::Clock::Duration> bound) {
    const auto wanted = [&](const platform::Message& m) {
        return std::find(ids.begin(), ids.end(), m.id) != ids.end();
    };
    const auto found = [&] { return std::find_if(inbox_.begin(), inbox_.end(), wanted); };
    // Only the time-out flag is cleared; stopped_ stays set, so later waits end too.
    timedOut_ = false;
    activeBound_ = bound;
    if (bound) {
        loop_.setTimer(id_, kBoundTimer, *bound);
    }
    loop_.runUntil([&] { return stopped_ || timedOut_ || found() != inbox_.end(); });
    if (bound) {
        loop_.killTimer(id_, kBoundTimer);
    }
    activeBound_.reset();
    Wait wait;
    // The inbox is checked before the flags, so a wanted result already queued is returned even
    // after a stop or time-out.
    if (const auto it = found(); it != inbox_.end()) {
        wait.end = End::Message;
        wait.message = std::move(*it);
        inbox_.erase(it);
    } else {
        wait.end = stopped_ ? End::Stopped : End::TimedOut;
    }
    return wait;
}

std::intptr_t ConsoleWindow::handleMessage(platform::Message& msg) {
    switch (msg.id) {
        case platform::kWmTimer:
            if (msg.wParam == kBoundTimer) {
                timedOut_ = true;
            }
            return 0;
        case kCliStop:
            stopped_ = true;
            return 0;
        case core::UM_PAY_CONFIRM: {
            // Sent by the order worker, which blocks until this answer.
            const std::string question(core::MessageTextOf(msg));
            const bool pay = answerer_ && answerer_(question);
            // The user's time to answer does not count against the wait for the service.
            if (activeBound_) {
                // Sets the whole bound again, not the remainder: with a 90 s bound, an answer
                // given after 60 s still leaves 90 s.
                loop_.setTimer(id_, kBoundTimer, *activeBound_);
            }
            return pay ? 1 : 0;
        }
        default:
            // Keep the message with its text holder until the command takes it.
            inbox_.push_back(std::move(msg));
            return 0;
    }
}

}  // namespace tvl::cli
