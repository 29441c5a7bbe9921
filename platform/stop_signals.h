// SIGINT and SIGTERM as a clean stop: while an object lives, both signals are caught (whichever
// thread they reach, including threads libraries started before main) and handed to a thread of
// its own, which calls the handler once, for the first of them (the handler posts a message to
// the loop that should end). The signal handler itself only writes to a pipe.
//
// With Delivery::Blocked the creating thread also blocks both signals while the object lives,
// and so does every thread it starts meanwhile: the signals then wait in the kernel for the
// object's thread, which takes them without any handler running. Use it where the process
// starts no other program meanwhile (a child would inherit the blocked signals); it spares a
// busy thread the signal, whose handler ThreadSanitizer may otherwise hold back until that
// thread next wakes.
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
    enum class Delivery { Caught, Blocked };

    explicit StopSignals(std::function<void(int signal)> onStop,
                         Delivery delivery = Delivery::Caught);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked for the stop, 0 while none came.
    int received() const { return received_.load(); }

private:
    void run();
    void take(int signal);

    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    sigset_t stops_{};
    sigset_t previousMask_{};
    bool blocked_ = false;
    int signalFd_ = -1;
    std::atomic<int> received_{0};
    std::function<void(int)> onStop_;
    std::thread thread_;
};

}  // namespace tvl::platform
