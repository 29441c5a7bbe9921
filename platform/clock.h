// Time source for everything that waits: message-loop timers, worker pauses, time stamps.
// The real clock is the default; tests inject a VirtualClock and advance it, so a one-hour
// timer or a 60-second poll runs in microseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// The process-wide real clock (steady_clock / system_clock).
Clock& RealClock();

}  // namespace tvl::platform
