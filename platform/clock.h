// Time source for everything that waits: message-loop timers, worker pauses, time stamps.
// The real clock is the default; tests inject a VirtualClock and advance it, so a one-hour
// timer or a 60-second poll runs in microseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

namespace tvl::platform {

class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    // Monotonic time for timers and time-outs.
    virtual TimePoint now() const = 0;
    // Wall-clock time in whole seconds since 1970-01-01 UTC.
    virtual std::int64_t unixSeconds() const = 0;
    // Blocks the calling thread for `d` of this clock's time.
    virtual void sleepFor(Duration d) = 0;
    // Waits on `cv` (with `lock` held on entry and exit) until notified or until `deadline`
    // of this clock's time. Returns false when the deadline passed. Spurious wake-ups allowed.
    virtual bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline) = 0;
};

// The process-wide real clock (steady_clock / system_clock). A waitUntil deadline of
// TimePoint::max() waits for a notification only.
Clock& RealClock();

// Time that moves only when a test moves it. sleepFor and waitUntil block until advance() carries
// the clock past their deadline (or, for waitUntil, until notified), so a test can run an hourly
// timer by advancing one hour. To advance deterministically, wait with waitForBlocked(n) until the
// threads under test are parked on the clock, then advance.
//
// Thread safety: every member may be called from any thread. advance() briefly takes the mutex
// each due waitUntil caller passed in, so never call it while holding such a mutex.
class VirtualClock : public Clock {
public:
    // Starts at an arbitrary monotonic point and at wall time `unixSeconds`.
    explicit VirtualClock(std::int64_t unixSeconds = 1700000000);
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    TimePoint now() const override;
    std::int64_t unixSeconds() const override;
    void sleepFor(Duration d) override;
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override;

    // Moves monotonic and wall time forward by `d` and wakes every waiter whose deadline passed.
    void advance(Duration d);
    // Sets the wall time; monotonic time does not move.
    void setUnixSeconds(std::int64_t seconds);

    // Threads currently blocked in sleepFor or waitUntil on this clock.
    std::size_t blockedCount() const;
    // Waits (real time, at most `timeout`) until at least `n` threads are blocked on this clock.
    bool waitForBlocked(std::size_t n,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The earliest deadline of the blocked threads (TimePoint::max() when none has one).
    TimePoint nextDeadline() const;

private:
    std::size_t blockedLocked() const;

    struct Waiter {
        TimePoint deadline;
        std::condition_variable* cv = nullptr;
        std::mutex* mutex = nullptr;
        int notifying = 0;     // advance() calls about to touch cv/mutex
        bool due = false;      // advance() carried the clock past the deadline
        bool leaving = false;  // the waiter is on its way out; advance() leaves it alone
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;  // time moved, or the set of waiters changed
    TimePoint now_;
    std::int64_t wallBase_;
    TimePoint wallAnchor_;
    std::list<Waiter> waiters_;
    std::list<TimePoint> sleepDeadlines_;
};

}  // namespace tvl::platform
