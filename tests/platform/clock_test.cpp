/*
 * Exercises a virtual clock, whose time moves when a test advances it, and briefly the real one.
 * The threaded tests share a pattern: a helper thread blocks on the virtual clock, the main thread
 * uses waitForBlocked to learn that it is there, and then advances time or notifies. That order
 * matters, because a thread that works out its deadline after the advance would count from the
 * later time and stay blocked.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace tvl::platform {
namespace {

using namespace std::chrono_literals;

// Waits in real time (bounded) for a condition another thread makes true.
template <typename Pred>
bool Eventually(Pred pred) {
    // Gives up after 5000 naps of 1 ms, so a condition that never comes true fails the test
    // instead of hanging it.
    for (int i = 0; i < 5000 && !pred(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    // Asks once more, since the loop may have ended on its count right after a nap.
    return pred();
}

TEST(VirtualClock, MovesOnlyWhenAdvanced) {
    VirtualClock clock(1'700'000'000);
    Clock::TimePoint start = clock.now();
    EXPECT_EQ(clock.now(), start);
    clock.advance(90s);
    EXPECT_EQ(clock.now() - start, 90s);
    EXPECT_EQ(clock.unixSeconds(), 1'700'000'090);
    // Sets wall-clock time alone: now() stays 90 s past start, so pending deadlines would not
    // shift.
    clock.setUnixSeconds(42);
    EXPECT_EQ(clock.now() - start, 90s);
    // 42 s plus 1.5 s is 43.5 s, and unixSeconds() drops the fraction.
    clock.advance(1500ms);
    EXPECT_EQ(clock.unixSeconds(), 43);
}

TEST(VirtualClock, SleepBlocksUntilVirtualTimePassesTheDeadline) {
    VirtualClock clock;
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.sleepFor(60s);
        woke = true;
    });
    ASSERT_TRUE(clock.waitForBlocked(1));
    // One second short of the deadline the sleeper must still be blocked; the last second reaches
    // it exactly, which is enough to wake it.
    clock.advance(59s);
    EXPECT_EQ(clock.blockedCount(), 1u);
    EXPECT_FALSE(woke);
    clock.advance(1s);
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.blockedCount(), 0u);
    clock.sleepFor(0s);  // returns at once
}

TEST(VirtualClock, SleepersWakeInDeadlineOrder) {
    VirtualClock clock;
    std::atomic<int> woke{0};
    std::vector<std::thread> sleepers;
    for (int s : {10, 20, 30}) {
        sleepers.emplace_back([&, s] {
            clock.sleepFor(std::chrono::seconds(s));
            ++woke;
        });
    }
    ASSERT_TRUE(clock.waitForBlocked(3));
    Clock::TimePoint start = clock.now();
    EXPECT_EQ(clock.nextDeadline(), start + 10s);
    clock.advance(15s);
    // The woken thread raises the counter some time after leaving sleepFor, so the value is
    // polled.
    EXPECT_TRUE(Eventually([&] { return woke == 1; }));
    EXPECT_EQ(clock.blockedCount(), 2u);
    EXPECT_EQ(clock.nextDeadline(), start + 20s);
    clock.advance(1h);
    for (auto& t : sleepers) {
        t.join();
    }
    EXPECT_EQ(woke, 3);
    // With no sleeper left, max() stands for "no deadline".
    EXPECT_EQ(clock.nextDeadline(), Clock::TimePoint::max());
}

TEST(VirtualClock, WaitUntilTimesOutOnVirtualDeadline) {
    VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<bool> timedOut{false};
    std::thread waiter([&] {
        std::unique_lock lock(m);
        Clock::TimePoint deadline = clock.now() + 1h;
        // True means woken before the deadline, perhaps for no reason, so the wait is repeated
        // until false reports the timeout.
        while (clock.waitUntil(cv, lock, deadline)) {
        }
        timedOut = true;
    });
    ASSERT_TRUE(clock.waitForBlocked(1));
    clock.advance(59min);
    EXPECT_FALSE(timedOut);
    clock.advance(1min);
    waiter.join();
    EXPECT_TRUE(timedOut);
}

TEST(VirtualClock, WaitUntilReturnsWhenNotified) {
    VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    bool result = false;
    std::thread waiter([&] {
        std::unique_lock lock(m);
        Clock::TimePoint deadline = clock.now() + 1h;
        // Testing ready first ends the loop after the notification without a second wait, so
        // result keeps the true of the last call.
        while (!ready && (result = clock.waitUntil(cv, lock, deadline))) {
        }
    });
    ASSERT_TRUE(clock.waitForBlocked(1));
    {
        // Changing ready under the mutex keeps the change from falling between the waiter's check
        // and its wait, where the notification would be missed.
        std::lock_guard guard(m);
        ready = true;
    }
    cv.notify_all();
    waiter.join();
    EXPECT_TRUE(result);
    std::unique_lock lock(m);
    EXPECT_FALSE(clock.waitUntil(cv, lock, clock.now()));  // deadline already reached
}

// Many short waits, each ended only by an advance: a lost wake-up would hang here.
TEST(VirtualClock, NoWakeUpIsLostAcrossManyAdvances) {
    VirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    constexpr int kRounds = 300;
    std::atomic<int> rounds{0};
    std::thread waiter([&] {
        std::unique_lock lock(m);
        for (int i = 0; i < kRounds; ++i) {
            Clock::TimePoint deadline = clock.now() + 1s;
            while (clock.waitUntil(cv, lock, deadline)) {
            }
            ++rounds;
        }
    });
    while (rounds < kRounds) {
        // The 50 ms limit lets the loop look at rounds again: after the last round nobody blocks
        // any more.
        if (clock.waitForBlocked(1, 50ms)) {
            clock.advance(1s);
        }
    }
    waiter.join();
    EXPECT_EQ(rounds, kRounds);
}

TEST(RealClock, FollowsTheSystemClocks) {
    Clock& clock = RealClock();
    EXPECT_LE(std::abs(clock.unixSeconds() - static_cast<std::int64_t>(std::time(nullptr))), 2);
    Clock::TimePoint before = clock.now();
    clock.sleepFor(2ms);
    EXPECT_GE(clock.now() - before, 2ms);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lock(m);
    EXPECT_FALSE(clock.waitUntil(cv, lock, clock.now() - 1s));
}

}  // namespace
}  // namespace tvl::platform
