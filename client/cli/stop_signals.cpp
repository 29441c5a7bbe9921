/*
 * Turns SIGINT and SIGTERM into a window message. The constructor blocks both signals and starts a
 * thread that collects them with sigwait; the destructor wakes that thread, joins it and restores
 * the old mask.
 */
#include "client/cli/stop_signals.h"

#include <pthread.h>

#include "client/cli/console_window.h"

namespace tvl::cli {

StopSignals::StopSignals(platform::WindowId window) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Must come before the thread starts, which inherits this mask: sigwait needs its signals
    // blocked.
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    thread_ = std::thread([this, window] {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals_, &signal) != 0) {
                continue;
            }
            if (ending_.load()) {
                return;  // the destructor's own wake-up
            }
            // The first signal stops; later ones are taken here too and change nothing.
            int none = 0;
            // Succeeds only while received_ is 0. After a SIGINT, a SIGTERM finds it set and posts
            // nothing.
            if (received_.compare_exchange_strong(none, signal)) {
                platform::PostMessage(window, kCliStop, static_cast<std::uintptr_t>(signal));
            }
        }
    });
}

StopSignals::~StopSignals() {
    // Set before the wake-up signal; otherwise the thread could take that SIGTERM for a stop
    // request and wait again, and join() would hang.
    ending_.store(true);
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace tvl::cli
