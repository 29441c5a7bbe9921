// SIGINT and SIGTERM as a clean stop: while an object lives, both signals are blocked in the
// threads started afterwards and taken by a thread of its own, which posts kCliStop to the
// console window; the command's waits then end with End::Stopped and it finishes normally.
//
// Create it on the command's thread before the workers it should cover start (threads inherit
// the signal mask). Not copyable; one at a time.
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/message_queue.h"

namespace tvl::cli {

class StopSignals {
public:
    explicit StopSignals(platform::WindowId window);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked for the stop, 0 while none came.
    int received() const { return received_.load(); }

private:
    sigset_t signals_{};
    sigset_t previous_{};
    std::atomic<int> received_{0};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace tvl::cli
