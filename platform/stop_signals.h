// SIGINT and SIGTERM as a clean stop: while an object lives, both signals are caught (whichever
// thread they reach, including threads libraries started before main) and handed to a thread of
// its own, which calls the handler once, for the first of them (the handler posts a message to
// the loop that should end). The signal handler itself only writes to a pipe.
//
// Create it on the main thread; not copyable; one at a time. The handler runs on the signal
// thread.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tvl::platform {

class StopSignals {
public:
    explicit StopSignals(std::function<void(int signal)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked for the stop, 0 while none came.
    int received() const { return received_.load(); }

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    std::atomic<int> received_{0};
    std::function<void(int)> onStop_;
    std::thread thread_;
};

}  // namespace tvl::platform
