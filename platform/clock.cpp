/*
 * Implements the real clock on the standard clocks, and a manual clock whose time and lists of
 * blocked threads sit behind one mutex. Blocking calls register a deadline; advance() moves the
 * time and then wakes whoever is due. One condition variable serves sleepers, departing waiters
 * and threads counting blocked ones, so each checks its own condition. A caller's mutex is taken
 * before mutex_, never after it.
 */
#include "platform/clock.h"

#include <thread>
#include <vector>

namespace tvl::platform {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    std::int64_t unixSeconds() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void sleepFor(Duration d) override {
        if (d > Duration::zero()) {
            std::this_thread::sleep_for(d);
        }
    }

    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override {
        if (deadline == TimePoint::max()) {
            cv.wait(lock);
            return true;
        }
        return cv.wait_until(lock, deadline) == std::cv_status::no_timeout;
    }
};

// now + d without overflow.
Clock::TimePoint Later(Clock::TimePoint now, Clock::Duration d) {
    // Compares with the room left before adding, because the sum itself could overflow: 10 ticks
    // added 5 ticks before the maximum gives the maximum.
    if (d > Clock::TimePoint::max() - now) {
        return Clock::TimePoint::max();
    }
    return now + d;
}

}  // namespace

Clock& RealClock() {
    static SystemClock clock;
    return clock;
}

VirtualClock::VirtualClock(std::int64_t unixSeconds)
    : now_(TimePoint(std::chrono::hours(1000))), wallBase_(unixSeconds), wallAnchor_(now_) {}

VirtualClock::~VirtualClock() = default;

Clock::TimePoint VirtualClock::now() const {
    std::lock_guard guard(mutex_);
    return now_;
}

std::int64_t VirtualClock::unixSeconds() const {
    std::lock_guard guard(mutex_);
    // Wall time is the base plus the whole seconds since the anchor: base 100 and 2.5 s advanced
    // read as 102.
    return wallBase_ + std::chrono::duration_cast<std::chrono::seconds>(now_ - wallAnchor_).count();
}

void VirtualClock::setUnixSeconds(std::int64_t seconds) {
    std::lock_guard guard(mutex_);
    wallBase_ = seconds;
    // Moving the anchor too keeps time that passed earlier from being added to the new base.
    wallAnchor_ = now_;
}

void VirtualClock::sleepFor(Duration d) {
    std::unique_lock lock(mutex_);
    TimePoint deadline = Later(now_, d);
    if (now_ >= deadline) {
        return;
    }
    // List iterators survive other threads' inserts and erases, so this one still finds its own
    // entry after the wait.
    auto it = sleepDeadlines_.insert(sleepDeadlines_.end(), deadline);
    changed_.notify_all();
    changed_.wait(lock, [&] { return now_ >= deadline; });
    sleepDeadlines_.erase(it);
    changed_.notify_all();
}

bool VirtualClock::waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                             TimePoint deadline) {
    std::list<Waiter>::iterator it;
    {
        std::lock_guard guard(mutex_);
        if (now_ >= deadline) {
            return false;
        }
        // Registered while the caller's mutex is still held, which advance() needs before it can
        // notify.
        it = waiters_.insert(waiters_.end(), Waiter{deadline, &cv, lock.mutex()});
        changed_.notify_all();
    }
    // advance() takes the caller's mutex before notifying, so a deadline that passes between
    // the registration above and this wait still wakes us.
    cv.wait(lock);
    for (;;) {
        std::unique_lock guard(mutex_);
        // Stops later advance() calls from picking this entry; one that already did shows in the
        // notifying count.
        it->leaving = true;
        if (it->notifying == 0) {
            // The clock decides the result, not the source of the wake-up: a notification seen
            // after the deadline counts as a time-out.
            bool notified = now_ < deadline;
            waiters_.erase(it);
            changed_.notify_all();
            return notified;
        }
        // An advance() is about to take the caller's mutex: let it, then leave.
        lock.unlock();
        // The entry must stay in the list while advance() holds a pointer to it. The next pass
        // finds the count at zero and erases it.
        changed_.wait(guard, [&] { return it->notifying == 0; });
        guard.unlock();
        lock.lock();
    }
}

void VirtualClock::advance(Duration d) {
    std::vector<Waiter*> wake;
    {
        std::lock_guard guard(mutex_);
        now_ = Later(now_, d);
        for (Waiter& w : waiters_) {
            // The due flag makes each waiter picked once, however many advances follow before it
            // runs.
            if (!w.leaving && !w.due && w.deadline <= now_) {
                w.due = true;
                ++w.notifying;
                wake.push_back(&w);
            }
        }
        changed_.notify_all();
    }
    for (Waiter* w : wake) {
        // Taken without mutex_ held, since waiters lock in the opposite order. Getting it means
        // the waiter has released it inside its wait or is already leaving, so the notification
        // cannot fall in between.
        std::lock_guard callerLock(*w->mutex);
        w->cv->notify_all();
    }
    if (!wake.empty()) {
        std::lock_guard guard(mutex_);
        for (Waiter* w : wake) {
            // From here the pointer is no longer used, and the waiter may erase its entry.
            --w->notifying;
        }
        changed_.notify_all();
    }
}

// Needs mutex_ held. Threads whose deadline has passed but that have not run yet are not counted.
std::size_t VirtualClock::blockedLocked() const {
    std::size_t n = 0;
    for (TimePoint deadline : sleepDeadlines_) {
        n += deadline > now_ ? 1 : 0;
    }
    for (const Waiter& w : waiters_) {
        n += (!w.due && !w.leaving) ? 1 : 0;
    }
    return n;
}

std::size_t VirtualClock::blockedCount() const {
    std::lock_guard guard(mutex_);
    return blockedLocked();
}

bool VirtualClock::waitForBlocked(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Returns false if the count is still below n at the time-out.
    return changed_.wait_for(lock, timeout, [&] { return blockedLocked() >= n; });
}

Clock::TimePoint VirtualClock::nextDeadline() const {
    std::lock_guard guard(mutex_);
    TimePoint next = TimePoint::max();
    for (TimePoint deadline : sleepDeadlines_) {
        if (deadline > now_ && deadline < next) {
            next = deadline;
        }
    }
    for (const Waiter& w : waiters_) {
        if (!w.due && !w.leaving && w.deadline < next) {
            next = w.deadline;
        }
    }
    return next;
}

}  // namespace tvl::platform
