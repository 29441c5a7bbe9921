#include "platform/message_queue.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace tvl::platform {
namespace {

using namespace std::chrono_literals;

// Counts live payloads, so a test can see every one freed exactly once.
struct CountedPayload : MessagePayload {
    // The counter is held by reference and must outlive the payload. It is atomic because a
    // payload may be made on one thread and freed on another.
    explicit CountedPayload(std::atomic<int>& live) : live_(live) { ++live_; }
    ~CountedPayload() override { --live_; }
    std::atomic<int>& live_;
};

// Records what it receives; an optional hook decides the answer.
class Recorder : public MessageHandler {
public:
    // Records before it calls the hook, so a message whose hook runs a nested loop is listed ahead
    // of the messages handled inside it.
    std::intptr_t handleMessage(Message& msg) override {
        ids.push_back(msg.id);
        params.push_back(msg.wParam);
        threads.push_back(std::this_thread::get_id());
        return hook ? hook(msg) : 0;
    }
    std::vector<std::uint32_t> ids;
    std::vector<std::uintptr_t> params;
    std::vector<std::thread::id> threads;
    std::function<std::intptr_t(Message&)> hook;
};

// Polls with a zero timeout, so it reports the state at this moment and never waits.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// Returns as soon as the descriptor is readable. The timeout only bounds a failing run.
bool ReadableWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// Runs a loop on its own thread; `setUp` creates windows there. Tests talk to it from outside.
class LoopThread {
public:
    // Returns only after setUp has finished on the new thread, so what setUp assigned, such as
    // window ids, can be read by the caller without a lock. The clock is kept by reference and
    // must outlive the thread.
    explicit LoopThread(std::function<void(MessageLoop&)> setUp, Clock& clock = RealClock()) {
        std::promise<void> started;
        thread_ = std::thread([this, setUp, &clock, &started] {
            // The loop lives on this thread's stack. It is destroyed when run() returns, and
            // messages still queued go with it.
            MessageLoop loop(clock);
            loop_ = &loop;
            setUp(loop);
            started.set_value();
            code_ = loop.run();
        });
        started.get_future().wait();
    }
    // Blocks until run() returns, so a test must arrange a quit or it hangs here. Whatever the
    // hooks capture has to be declared before the LoopThread, so that it is destroyed after this
    // join.
    ~LoopThread() { join(); }
    // May be called again: a later call skips the join and returns the same code. Reading code_ is
    // race-free because the join comes first.
    int join() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return code_;
    }
    // Valid only until run() returns, since the pointer refers to the thread's local loop.
    MessageLoop& loop() { return *loop_; }

private:
    MessageLoop* loop_ = nullptr;
    int code_ = -1;
    std::thread thread_;
};

TEST(MessageLoop, PostedMessagesArriveInOrder) {
    MessageLoop loop;
    Recorder r;
    WindowId w = loop.createWindow(&r);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(IsWindow(w));
    for (std::uintptr_t i = 1; i <= 3; ++i) {
        EXPECT_TRUE(PostMessage(w, kWmUser + 1, i));
    }
    Message msg;
    while (loop.peekMessage(msg)) {
        EXPECT_EQ(msg.window, w);
        loop.dispatch(msg);
    }
    EXPECT_EQ(r.params, (std::vector<std::uintptr_t>{1, 2, 3}));
}

TEST(MessageLoop, PostToAGoneWindowFailsAndFreesThePayload) {
    std::atomic<int> live{0};
    MessageLoop loop;
    Recorder r;
    WindowId w = loop.createWindow(&r);
    loop.destroyWindow(w);
    EXPECT_FALSE(IsWindow(w));
    // A destroyed id, zero and an id this test never created all have to fail. The payload has
    // already been moved into the call, so the failing post must free it.
    EXPECT_FALSE(PostMessage(w, kWmUser + 1, 1, 0, std::make_unique<CountedPayload>(live)));
    EXPECT_FALSE(PostMessage(0, kWmUser + 1, 1, 0, std::make_unique<CountedPayload>(live)));
    EXPECT_FALSE(PostMessage(999'999'999, kWmUser, 0, 0, std::make_unique<CountedPayload>(live)));
    EXPECT_EQ(live, 0);
    Message msg;
    EXPECT_FALSE(loop.peekMessage(msg));
    EXPECT_TRUE(r.ids.empty());
}

TEST(MessageLoop, DestroyingAWindowDropsItsPendingMessagesAndPayloads) {
    std::atomic<int> live{0};
    MessageLoop loop;
    Recorder gone;
    Recorder stays;
    WindowId a = loop.createWindow(&gone);
    WindowId b = loop.createWindow(&stays);
    ASSERT_TRUE(PostMessage(a, kWmUser + 1, 1, 0, std::make_unique<CountedPayload>(live)));
    ASSERT_TRUE(PostMessage(b, kWmUser + 2, 2, 0, std::make_unique<CountedPayload>(live)));
    ASSERT_TRUE(PostMessage(a, kWmUser + 3, 3, 0, std::make_unique<CountedPayload>(live)));
    // Three payloads are queued, two for `a` and one for `b`. Destroying `a` has to free its two
    // at once, leaving 1, although b's message sits between them.
    EXPECT_EQ(live, 3);
    loop.destroyWindow(a);
    EXPECT_EQ(live, 1);
    Message msg;
    while (loop.peekMessage(msg)) {
        loop.dispatch(msg);
    }
    EXPECT_EQ(live, 0);  // freed after dispatch
    EXPECT_TRUE(gone.ids.empty());
    EXPECT_EQ(stays.params, (std::vector<std::uintptr_t>{2}));
}

TEST(MessageLoop, MessageTakenThenWindowDestroyedIsNotDelivered) {
    std::atomic<int> live{0};
    MessageLoop loop;
    Recorder r;
    WindowId w = loop.createWindow(&r);
    ASSERT_TRUE(PostMessage(w, kWmUser, 0, 0, std::make_unique<CountedPayload>(live)));
    Message msg;
    ASSERT_TRUE(loop.peekMessage(msg));
    // The message has left the queue, so destroyWindow can't drop it, and dispatch has to notice
    // that the window is gone. It must free the payload as well: `msg` is still in scope when live
    // is checked, so its destructor can't have done it.
    loop.destroyWindow(w);
    loop.dispatch(msg);
    EXPECT_TRUE(r.ids.empty());
    EXPECT_EQ(live, 0);
}

TEST(MessageLoop, DestroyingTheLoopFreesPendingPayloadsAndItsWindows) {
    std::atomic<int> live{0};
    // Declared outside the block so that the id can be tried after its loop has been destroyed.
    WindowId w = 0;
    Recorder r;
    {
        MessageLoop loop;
        w = loop.createWindow(&r);
        ASSERT_TRUE(PostMessage(w, kWmUser, 0, 0, std::make_unique<CountedPayload>(live)));
    }
    EXPECT_EQ(live, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, kWmUser, 0, 0, std::make_unique<CountedPayload>(live)));
    EXPECT_EQ(live, 0);
}

TEST(MessageLoop, WindowIdsAreNeverReused) {
    MessageLoop loop;
    Recorder r;
    std::vector<WindowId> seen;
    for (int i = 0; i < 50; ++i) {
        WindowId w = loop.createWindow(&r);
        // Compares with all earlier ids, since a recycled one would let a late post reach a
        // stranger's window. Each window is destroyed before the next is made, which gives reuse
        // its best chance.
        for (WindowId old : seen) {
            ASSERT_NE(w, old);
        }
        seen.push_back(w);
        loop.destroyWindow(w);
    }
    // A null handler gets no window, and 0 is the id that means none.
    EXPECT_EQ(loop.createWindow(nullptr), 0u);
}

TEST(MessageLoop, SendFromTheWindowsThreadRunsAtOnce) {
    MessageLoop loop;
    Recorder r;
    r.hook = [](Message& m) { return static_cast<std::intptr_t>(m.wParam * 2); };
    WindowId w = loop.createWindow(&r);
    // Nothing pumps this loop, so a send that was queued would never be answered. On the window's
    // own thread the handler has to be called directly: 21 * 2 = 42.
    EXPECT_EQ(SendMessage(w, kWmUser + 25, 21), 42);
    EXPECT_EQ(r.ids.size(), 1u);
    loop.destroyWindow(w);
    EXPECT_EQ(SendMessage(w, kWmUser + 25, 21), 0);
}

TEST(MessageLoopThreads, CrossThreadSendIsAnsweredOnTheLoopThread) {
    std::atomic<int> live{0};
    Recorder r;
    r.hook = [](Message& m) -> std::intptr_t {
        // A lost payload answers -1, which can't equal the v + 1 that the senders expect.
        return m.payload != nullptr ? static_cast<std::intptr_t>(m.wParam + 1) : -1;
    };
    WindowId w = 0;
    std::thread::id loopThread;
    LoopThread lt([&](MessageLoop& loop) {
        w = loop.createWindow(&r);
        loopThread = std::this_thread::get_id();
    });
    std::vector<std::thread> senders;
    std::atomic<int> correct{0};
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Gives each send its own number, so an answer delivered to the wrong sender is
                // noticed: t = 3 and i = 24 make 324 and expect 325.
                auto v = static_cast<std::uintptr_t>(t * 100 + i);
                if (SendMessage(w, kWmUser + 25, v, 0, std::make_unique<CountedPayload>(live)) ==
                    static_cast<std::intptr_t>(v + 1)) {
                    ++correct;
                }
            }
        });
    }
    for (auto& s : senders) {
        s.join();
    }
    EXPECT_EQ(correct, 100);
    // The loop is still running, so the payloads must be freed by the sends themselves and not by
    // its teardown.
    EXPECT_EQ(live, 0);
    lt.loop().postQuit(0);
    lt.join();
    ASSERT_EQ(r.threads.size(), 100u);
    for (std::thread::id id : r.threads) {
        EXPECT_EQ(id, loopThread);
    }
}

// A loop that nobody pumps yet: the test sees a pending send through the wake descriptor, then
// takes the window (or the whole loop) away.
class PendingSendTest : public ::testing::Test {
protected:
    // The send blocks until it is answered, so it needs a thread of its own. Keep the returned
    // future: the destructor of a future from std::async waits for the task, and a discarded one
    // would block right here.
    std::future<std::intptr_t> SendInBackground(WindowId w) {
        return std::async(std::launch::async, [this, w] {
            return SendMessage(w, kWmUser + 25, 1, 0, std::make_unique<CountedPayload>(live));
        });
    }
    std::atomic<int> live{0};
    Recorder r;
};

TEST_F(PendingSendTest, AnsweredZeroWhenTheWindowGoesAway) {
    MessageLoop loop;
    // The hook would answer 7, so a result of 0 shows that the send was released without reaching
    // the handler.
    r.hook = [](Message&) -> std::intptr_t { return 7; };
    WindowId w = loop.createWindow(&r);
    auto answer = SendInBackground(w);
    // Waits until the send is really queued. Without this the window could be destroyed first, and
    // the test would cover the already-gone case instead.
    ASSERT_TRUE(ReadableWithin(loop.wakeFd(), 10000));
    loop.destroyWindow(w);
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(r.ids.empty());
}

// A payload whose destructor posts to a window of the loop that drops it: it must run outside
// the queue's lock (it deadlocked when freed under it).
struct PostingPayload : MessagePayload {
    PostingPayload(WindowId to, std::atomic<int>& live) : to_(to), live_(live) { ++live_; }
    ~PostingPayload() override {
        posted = PostMessage(to_, kWmUser + 26, 0);
        --live_;
    }
    WindowId to_;
    std::atomic<int>& live_;
    static inline std::atomic<bool> posted{false};
};

TEST_F(PendingSendTest, APayloadFreedByDestroyWindowMayPostToTheSameLoop) {
    MessageLoop loop;
    Recorder other;
    const WindowId w = loop.createWindow(&r);
    const WindowId o = loop.createWindow(&other);
    PostingPayload::posted = false;
    auto answer = std::async(std::launch::async, [&] {
        return SendMessage(w, kWmUser + 25, 1, 0, std::make_unique<PostingPayload>(o, live));
    });
    ASSERT_TRUE(ReadableWithin(loop.wakeFd(), 10000));
    loop.destroyWindow(w);
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(live, 0);  // freed before the sender woke
    EXPECT_TRUE(PostingPayload::posted);
    Message msg;
    ASSERT_TRUE(loop.peekMessage(msg));
    EXPECT_EQ(msg.window, o);
    EXPECT_EQ(msg.id, kWmUser + 26);
}

TEST_F(PendingSendTest, AnsweredZeroWhenTheLoopIsDestroyed) {
    auto loop = std::make_unique<MessageLoop>();
    WindowId w = loop->createWindow(&r);
    auto answer = SendInBackground(w);
    ASSERT_TRUE(ReadableWithin(loop->wakeFd(), 10000));
    // Destroying the loop has to release the blocked sender, or answer.get() would never return.
    loop.reset();
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(live, 0);
}

TEST_F(PendingSendTest, AnsweredZeroWhenTheWindowIsAlreadyGone) {
    MessageLoop loop;
    WindowId w = loop.createWindow(&r);
    loop.destroyWindow(w);
    // Nothing pumps the loop and nothing more is destroyed, so SendMessage must see for itself
    // that the window is gone.
    EXPECT_EQ(SendInBackground(w).get(), 0);
    EXPECT_EQ(live, 0);
}

TEST_F(PendingSendTest, HandledInsidePeekAndNeverReturnedAsAMessage) {
    MessageLoop loop;
    r.hook = [](Message&) -> std::intptr_t { return 7; };
    WindowId w = loop.createWindow(&r);
    auto answer = SendInBackground(w);
    ASSERT_TRUE(ReadableWithin(loop.wakeFd(), 10000));
    Message msg;
    // A sent message goes to the handler inside peekMessage. False only means that no posted
    // message was left to return.
    EXPECT_FALSE(loop.peekMessage(msg));
    EXPECT_EQ(answer.get(), 7);
    EXPECT_EQ(r.ids, (std::vector<std::uint32_t>{kWmUser + 25}));
    EXPECT_FALSE(Readable(loop.wakeFd()));
}

TEST(MessageLoop, WakeDescriptorSignalsWorkAndClearsWhenDrained) {
    MessageLoop loop;
    Recorder r;
    WindowId w = loop.createWindow(&r);
    EXPECT_FALSE(Readable(loop.wakeFd()));
    // Joined before the poll, so the descriptor's state is settled when it is read.
    std::thread([w] { PostMessage(w, kWmUser, 1); }).join();
    EXPECT_TRUE(Readable(loop.wakeFd()));
    Message msg;
    ASSERT_TRUE(loop.peekMessage(msg));
    loop.dispatch(msg);
    // The descriptor is required to be quiet only after a peek has come back empty.
    EXPECT_FALSE(loop.peekMessage(msg));
    EXPECT_FALSE(Readable(loop.wakeFd()));
    loop.postQuit(3);
    EXPECT_TRUE(Readable(loop.wakeFd()));
    // The quit arrives as an ordinary message, with the exit code in wParam.
    ASSERT_TRUE(loop.peekMessage(msg));
    EXPECT_EQ(msg.id, kWmQuit);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(MessageLoop, TimersFireOnVirtualTime) {
    VirtualClock clock;
    MessageLoop loop(clock);
    Recorder r;
    WindowId w = loop.createWindow(&r);
    // With no timer set the due time is the largest time point, so taking a minimum or waiting
    // until it needs no special case.
    EXPECT_EQ(loop.nextTimerDue(), Clock::TimePoint::max());
    loop.setTimer(w, 7, 60s);
    EXPECT_EQ(loop.nextTimerDue(), clock.now() + 60s);
    Message msg;
    EXPECT_FALSE(loop.peekMessage(msg));
    // Just short of the interval nothing fires. One second later, at exactly 60 s, the timer
    // counts as due.
    clock.advance(59s);
    EXPECT_FALSE(loop.peekMessage(msg));
    clock.advance(1s);
    ASSERT_TRUE(loop.peekMessage(msg));
    EXPECT_EQ(msg.window, w);
    EXPECT_EQ(msg.id, kWmTimer);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_FALSE(loop.peekMessage(msg));
    // Missed periods come as one message; the next is due an interval after it was taken.
    clock.advance(180s);
    // Counted from the start, the first message was taken at 60 s and it is now 240 s. The periods
    // ending at 120, 180 and 240 s give one message, and the next is due at 300 s.
    ASSERT_TRUE(loop.peekMessage(msg));
    EXPECT_FALSE(loop.peekMessage(msg));
    EXPECT_EQ(loop.nextTimerDue(), clock.now() + 60s);
    loop.killTimer(w, 7);
    clock.advance(1h);
    EXPECT_FALSE(loop.peekMessage(msg));
}

TEST(MessageLoop, PostedMessagesAndQuitComeBeforeTimers) {
    VirtualClock clock;
    MessageLoop loop(clock);
    Recorder r;
    WindowId w = loop.createWindow(&r);
    loop.setTimer(w, 1, 1s);
    loop.setTimer(w, 2, 2s);
    // Both timers are overdue, and the first has missed several periods, yet each gives one
    // message because the clock stands still while the loop below drains.
    clock.advance(5s);
    PostMessage(w, kWmUser, 0);
    loop.postQuit(0);
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> order;
    Message msg;
    // Peeking doesn't stop at the quit, unlike run(), so the timers that follow it can be seen
    // too.
    while (loop.peekMessage(msg)) {
        order.emplace_back(msg.id, msg.id == kWmUser ? 0 : msg.wParam);
    }
    EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, std::uintptr_t>>{
                         {kWmUser, 0}, {kWmQuit, 0}, {kWmTimer, 1}, {kWmTimer, 2}}));
}

TEST(MessageLoop, DestroyingAWindowStopsItsTimers) {
    VirtualClock clock;
    MessageLoop loop(clock);
    Recorder r;
    WindowId w = loop.createWindow(&r);
    loop.setTimer(w, 1, 1s);
    loop.destroyWindow(w);
    loop.setTimer(w, 2, 1s);  // ignored: not a window any more
    clock.advance(10s);
    Message msg;
    EXPECT_FALSE(loop.peekMessage(msg));
}

// The hourly timer of a loop blocked in getMessage on another thread, driven by advancing.
TEST(MessageLoopThreads, HourlyTimerOfABlockedLoopFiresOnEachAdvance) {
    VirtualClock clock;
    Recorder r;
    MessageLoop* loopPtr = nullptr;
    WindowId w = 0;
    std::atomic<int> fired{0};
    // Runs on the loop thread while the test thread reads the count, hence the atomic. The third
    // firing ends the loop with code 9.
    r.hook = [&](Message& m) -> std::intptr_t {
        if (m.id == kWmTimer && ++fired == 3) {
            loopPtr->postQuit(9);
        }
        return 0;
    };
    LoopThread lt(
        [&](MessageLoop& loop) {
            loopPtr = &loop;
            w = loop.createWindow(&r);
            loop.setTimer(w, 1, 1h);
        },
        clock);
    for (int i = 1; i <= 3; ++i) {
        // Waits for the loop to block on the clock again, so the previous timer message has been
        // handled. Without it, reading `fired` would race with the hook: in round 2 it must
        // already be 1.
        ASSERT_TRUE(clock.waitForBlocked(1));
        EXPECT_EQ(fired, i - 1);
        clock.advance(1h);
    }
    EXPECT_EQ(lt.join(), 9);
    EXPECT_EQ(fired, 3);
}

TEST(MessageLoop, NestedLoopRunsUntilDoneThenOuterContinues) {
    MessageLoop loop;
    Recorder r;
    bool done = false;
    std::vector<std::string> trace;
    r.hook = [&](Message& m) -> std::intptr_t {
        trace.push_back("msg" + std::to_string(m.wParam));
        if (m.wParam == 1) {
            // Message 1 is still being handled while the nested loop takes message 2, which sets
            // `done`. runUntil has to return true before it takes message 3, so "nested done"
            // precedes "msg3" in the trace.
            EXPECT_TRUE(loop.runUntil([&] { return done; }));
            trace.push_back("nested done");
        } else if (m.wParam == 2) {
            done = true;
        } else if (m.wParam == 3) {
            loop.postQuit(4);
        }
        return 0;
    };
    WindowId w = loop.createWindow(&r);
    PostMessage(w, kWmUser, 1);
    PostMessage(w, kWmUser, 2);
    PostMessage(w, kWmUser, 3);
    // The 4 comes from the quit posted by message 3, which the outer loop handles.
    EXPECT_EQ(loop.run(), 4);
    EXPECT_EQ(trace, (std::vector<std::string>{"msg1", "msg2", "nested done", "msg3"}));
}

TEST(MessageLoop, QuitInsideANestedLoopEndsBothLoops) {
    MessageLoop loop;
    Recorder r;
    bool nestedResult = true;
    r.hook = [&](Message& m) -> std::intptr_t {
        if (m.wParam == 1) {
            // The condition is never true, so only a quit can end this loop, and false reports
            // that. The quit must stay in force for the outer run(), which would otherwise wait
            // forever instead of returning 12.
            nestedResult = loop.runUntil([] { return false; });
        } else if (m.wParam == 2) {
            loop.postQuit(12);
        }
        return 0;
    };
    WindowId w = loop.createWindow(&r);
    PostMessage(w, kWmUser, 1);
    PostMessage(w, kWmUser, 2);
    PostMessage(w, kWmUser, 3);  // still delivered by the nested loop before the quit
    EXPECT_EQ(loop.run(), 12);
    EXPECT_FALSE(nestedResult);
    EXPECT_EQ(r.params, (std::vector<std::uintptr_t>{1, 2, 3}));
}

TEST(MessageLoopThreads, NestedLoopEndsOnASentMessage) {
    Recorder r;
    std::atomic<bool> closed{false};
    std::atomic<bool> nestedEnded{false};
    MessageLoop* loopPtr = nullptr;
    r.hook = [&](Message& m) -> std::intptr_t {
        if (m.id == kWmUser + 1) {
            // The condition changes through a sent message, which is never returned as a posted
            // one, so the loop has to test it again after handling sends too.
            loopPtr->runUntil([&] { return closed.load(); });
            nestedEnded = true;
            loopPtr->postQuit(0);
        } else if (m.id == kWmUser + 25) {
            closed = true;  // the answer of a modal question
            return 1;
        }
        return 0;
    };
    WindowId w = 0;
    LoopThread lt([&](MessageLoop& loop) {
        loopPtr = &loop;
        w = loop.createWindow(&r);
        // Posted from setUp, before run() starts, so the message that opens the nested loop is
        // queued before the test can send.
        PostMessage(w, kWmUser + 1, 0);
    });
    EXPECT_EQ(SendMessage(w, kWmUser + 25, 1), 1);
    lt.join();
    EXPECT_TRUE(nestedEnded);
}

TEST(MessageLoopThreads, QuitFromAnotherThreadAfterPendingPosts) {
    Recorder r;
    WindowId w = 0;
    MessageLoop* loopPtr = nullptr;
    // Makes the order certain: message 0 holds the loop in its handler until 1 to 5 and the quit
    // are queued behind it. The quit may not overtake them.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    r.hook = [&](Message& m) -> std::intptr_t {
        if (m.wParam == 0) {
            released.wait();  // hold the loop until everything is queued
        }
        return 0;
    };
    LoopThread lt([&](MessageLoop& loop) {
        loopPtr = &loop;
        w = loop.createWindow(&r);
    });
    PostMessage(w, kWmUser, 0);
    for (std::uintptr_t i = 1; i <= 5; ++i) {
        PostMessage(w, kWmUser, i);
    }
    loopPtr->postQuit(5);
    release.set_value();
    EXPECT_EQ(lt.join(), 5);
    EXPECT_EQ(r.params, (std::vector<std::uintptr_t>{0, 1, 2, 3, 4, 5}));
}

// Windows created and destroyed over and over while workers post and send to them: every
// payload is freed exactly once and every send is answered.
TEST(MessageLoopThreads, WindowsComeAndGoWithMessagesInFlight) {
    constexpr int kChurn = kWmUser + 5;
    std::atomic<int> live{0};
    // Written on the loop thread and read by the workers, so it has to be atomic.
    std::atomic<WindowId> target{0};
    std::atomic<bool> workersDone{false};
    std::atomic<int> churns{0};
    Recorder r;
    r.hook = [](Message&) -> std::intptr_t { return 1; };
    MessageLoop* loopPtr = nullptr;
    Recorder churner;
    churner.hook = [&](Message& m) -> std::intptr_t {
        if (m.id == kChurn) {
            // Between this call and the next store, workers still hold the old id. Their posts
            // must then fail and their sends be answered 0.
            loopPtr->destroyWindow(target);
            target = loopPtr->createWindow(&r);
            ++churns;
            // Churn on until the workers are done, and a few times at least however fast they were.
            if (workersDone && churns >= 3) {
                loopPtr->postQuit(0);
            } else {
                // Posts to itself instead of looping here, so the workers' messages get their turn
                // between two rounds.
                PostMessage(m.window, kChurn, 0);
            }
        }
        return 0;
    };
    LoopThread lt([&](MessageLoop& loop) {
        loopPtr = &loop;
        target = loop.createWindow(&r);
        PostMessage(loop.createWindow(&churner), kChurn, 0);
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                // The copy may be stale by the time it is used, which is the race this test is
                // after.
                WindowId w = target;
                if (t == 0) {
                    std::intptr_t a =
                        SendMessage(w, kWmUser + 25, 0, 0, std::make_unique<CountedPayload>(live));
                    // The hook answers 1, and 0 means that the window went away first. Either is
                    // right, but the call must return.
                    EXPECT_TRUE(a == 0 || a == 1);
                } else {
                    PostMessage(w, kWmUser + 1, 0, 0, std::make_unique<CountedPayload>(live));
                }
            }
        });
    }
    for (auto& wk : workers) {
        wk.join();
    }
    // Set after the joins, so the loop keeps churning for as long as any worker is active. The
    // next churn message that finds at least 3 rounds done then quits.
    workersDone = true;
    lt.join();
    // Checked after the join, when the loop has been destroyed too, so posts that were never
    // dispatched are included.
    EXPECT_EQ(live, 0);
    EXPECT_GT(churns, 1);
}

}  // namespace
}  // namespace tvl::platform
