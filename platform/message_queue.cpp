/*
 * Runs per-thread message loops that other threads reach through window ids. A process-wide
 * registry maps each id to a handler and to its loop's shared queue; PostMessage and SendMessage
 * look the id up there, add to the queue and signal it. The owning thread then draws work through
 * Impl::take, which serves sent messages first, then posted ones, a pending quit and due timers.
 * Where both locks are held, the registry's is taken before the queue's. Handlers are called and
 * payloads freed with neither lock held, since both may call back in here.
 */
#include "platform/message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tvl::platform {
namespace {

// Shorter, zero or negative intervals are raised to this, so a timer is not due again the moment
// it fires.
constexpr Clock::Duration kMinTimerInterval = std::chrono::milliseconds(10);

// A message sent from another thread, waiting for its answer.
struct SendRecord {
    Message msg;
    bool done = false;
    std::intptr_t result = 0;
    std::condition_variable answered;  // waited on under the queue's mutex
};

// The part of a loop that other threads reach: shared, so a poster or sender that looked the
// window up keeps it valid even while the loop goes away.
struct LoopQueue {
    // Non-blocking, so clearWake returns at once when the counter is zero. If creation fails the
    // descriptor is negative, and waiting relies on the condition variable alone.
    LoopQueue() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~LoopQueue() {
        if (wakeFd >= 0) {
            ::close(wakeFd);
        }
    }
    LoopQueue(const LoopQueue&) = delete;
    LoopQueue& operator=(const LoopQueue&) = delete;

    // Both with `mutex` held.
    void signal() {
        // Each signal adds one to the counter and a single read resets it, so three signals before
        // a clearWake still need one read.
        if (wakeFd >= 0) {
            std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
        arrived.notify_all();
    }
    void clearWake() {
        if (wakeFd >= 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof count);
        }
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Message> posted;
    std::deque<std::shared_ptr<SendRecord>> sends;
    bool quitPending = false;
    int quitCode = 0;
    // Set by the loop's destructor; from then on posts and sends are refused.
    bool closed = false;
    const int wakeFd;
    // The thread that builds the loop. SendMessage compares against it to choose between a direct
    // call and the queue.
    std::thread::id owner = std::this_thread::get_id();
};

struct WindowEntry {
    std::shared_ptr<LoopQueue> queue;
    // Not owned: the handler must outlive its window's entry and any call in progress.
    MessageHandler* handler = nullptr;
};

struct WindowRegistry {
    std::mutex mutex;
    std::unordered_map<WindowId, WindowEntry> windows;
    // Starts at 1 so that 0 can mean "no window".
    WindowId nextId = 1;  // never reused
};

WindowRegistry& Windows() {
    static WindowRegistry registry;
    return registry;
}

// The handler of `window` when it lives on `queue`, else null.
MessageHandler* HandlerOn(const LoopQueue* queue, WindowId window) {
    WindowRegistry& reg = Windows();
    std::lock_guard guard(reg.mutex);
    auto it = reg.windows.find(window);
    // A window of another loop counts as missing here, so a handler is not run on the wrong
    // thread.
    if (it == reg.windows.end() || it->second.queue.get() != queue) {
        return nullptr;
    }
    return it->second.handler;
}

// Wakes the sender (under the queue's lock). Its payload has gone before, outside the lock:
// once SendMessage returns, nothing of its message lives.
void Answer(SendRecord& rec, std::intptr_t result) {
    rec.result = result;
    rec.done = true;
    rec.answered.notify_all();
}

// Takes the pending sends that `drop` picks out of the queue, frees their payloads outside the
// queue's lock (a payload's destructor may post to this very loop), then answers them with 0.
template <typename Pick>
void AnswerDropped(LoopQueue& q, Pick drop) {
    std::vector<std::shared_ptr<SendRecord>> taken;
    {
        std::lock_guard guard(q.mutex);
        for (auto it = q.sends.begin(); it != q.sends.end();) {
            if (drop(**it)) {
                taken.push_back(std::move(*it));
                it = q.sends.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& rec : taken) {
        rec->msg.payload.reset();
    }
    // The lock is taken again because the waiting sender reads done and result under it.
    std::lock_guard guard(q.mutex);
    for (const auto& rec : taken) {
        Answer(*rec, 0);
    }
}

Clock::TimePoint Later(Clock::TimePoint t, Clock::Duration d) {
    // Compares with the room left instead of adding first, which could overflow. With a maximum of
    // 100, t = 90 and d = 20, 20 exceeds the 10 left and the result is 100.
    return d > Clock::TimePoint::max() - t ? Clock::TimePoint::max() : t + d;
}

}  // namespace

struct MessageLoop::Impl {
    explicit Impl(Clock& c) : clock(c), queue(std::make_shared<LoopQueue>()) {}

    struct Timer {
        WindowId window;
        std::uintptr_t id;
        Clock::Duration interval;
        Clock::TimePoint due;
    };

    enum class Took { Message, Quit, Nothing };

    // Handles sent messages and takes the next posted, quit or timer message. Blocks when
    // `block`; with `stopAfterSends`, returns Nothing once it has handled sent messages so a
    // nested loop can check its condition.
    Took take(Message& out, bool block, bool stopAfterSends) {
        // The caller may reuse a message that still holds a payload. It goes before the lock is
        // taken, as its destructor may post to this queue.
        out.payload.reset();
        std::unique_lock lock(queue->mutex);
        bool handledSends = false;
        for (;;) {
            if (!queue->sends.empty()) {
                std::shared_ptr<SendRecord> rec = std::move(queue->sends.front());
                queue->sends.pop_front();
                // HandlerOn takes the registry lock, which must not be requested while holding the
                // queue's, and the handler itself may post or send.
                lock.unlock();
                std::intptr_t result = 0;
                if (MessageHandler* h = HandlerOn(queue.get(), rec->msg.window)) {
                    result = h->handleMessage(rec->msg);
                }
                rec->msg.payload.reset();  // freed before the sender wakes, outside the lock
                lock.lock();
                Answer(*rec, result);
                handledSends = true;
                // Starts over from the top, so sends that arrived meanwhile also go ahead of
                // posted messages.
                continue;
            }
            if (!queue->posted.empty()) {
                out = std::move(queue->posted.front());
                queue->posted.pop_front();
                return Took::Message;
            }
            // Reached once no posted message is left, so messages posted before the quit are still
            // delivered. Clearing the flag reports each quit once.
            if (queue->quitPending) {
                queue->quitPending = false;
                out = Message{0, kWmQuit, static_cast<std::uintptr_t>(queue->quitCode), 0, {}};
                return Took::Quit;
            }
            Clock::TimePoint now = clock.now();
            Timer* due = nullptr;
            for (Timer& t : timers) {
                // The most overdue timer wins; on a tie the strict comparison keeps the one set
                // first.
                if (t.due <= now && (due == nullptr || t.due < due->due)) {
                    due = &t;
                }
            }
            if (due != nullptr) {
                // Counted from now, not from the missed due time, so late ticks merge. A 50 ms
                // timer due at 100 but taken at 230 fires once and is next due at 280.
                due->due = Later(now, due->interval);
                out = Message{due->window, kWmTimer, due->id, 0, {}};
                return Took::Message;
            }
            // Drained when nothing is left to take, under the lock signal() needs, so no wake-up
            // is lost in between. Until then the descriptor stays readable.
            queue->clearWake();
            if (!block || (stopAfterSends && handledSends)) {
                return Took::Nothing;
            }
            // Whatever ends the wait, the queue and timers are checked afresh, so a spurious
            // wake-up does no harm.
            clock.waitUntil(queue->arrived, lock, nextDue());
        }
    }

    Clock::TimePoint nextDue() const {
        // With no timers the maximum stands, meaning no deadline.
        Clock::TimePoint next = Clock::TimePoint::max();
        for (const Timer& t : timers) {
            next = std::min(next, t.due);
        }
        return next;
    }

    Clock& clock;
    std::shared_ptr<LoopQueue> queue;
    // No lock guards this list, so the timer calls and destroyWindow belong on the loop's own
    // thread.
    std::vector<Timer> timers;
};

MessageLoop::MessageLoop(Clock& clock) : impl_(std::make_unique<Impl>(clock)) {}

MessageLoop::~MessageLoop() {
    const LoopQueue* q = impl_->queue.get();
    {
        WindowRegistry& reg = Windows();
        std::lock_guard guard(reg.mutex);
        // Unregistering comes first: posters and senders add to the queue under the registry lock,
        // so none can reach it afterwards. The sends still waiting are then answered with 0, or
        // their threads would block for good.
        std::erase_if(reg.windows,
                      [q](const auto& entry) { return entry.second.queue.get() == q; });
    }
    std::deque<Message> dropped;
    {
        std::lock_guard guard(impl_->queue->mutex);
        impl_->queue->closed = true;
        dropped.swap(impl_->queue->posted);
    }
    AnswerDropped(*impl_->queue, [](const SendRecord&) { return true; });
    // Payloads are freed here, outside the lock: their destructors may post.
}

WindowId MessageLoop::createWindow(MessageHandler* handler) {
    if (handler == nullptr) {
        return 0;
    }
    WindowRegistry& reg = Windows();
    std::lock_guard guard(reg.mutex);
    WindowId id = reg.nextId++;
    reg.windows.emplace(id, WindowEntry{impl_->queue, handler});
    return id;
}

void MessageLoop::destroyWindow(WindowId window) {
    {
        WindowRegistry& reg = Windows();
        std::lock_guard guard(reg.mutex);
        auto it = reg.windows.find(window);
        if (it == reg.windows.end() || it->second.queue != impl_->queue) {
            return;
        }
        // Removed before the clean-up below, so nothing new can arrive for this window while its
        // timers and messages are dropped.
        reg.windows.erase(it);
    }
    std::erase_if(impl_->timers, [window](const Impl::Timer& t) { return t.window == window; });
    // Declared outside the locked block so the payloads are freed after the lock is released.
    std::vector<Message> dropped;
    {
        LoopQueue& q = *impl_->queue;
        std::lock_guard guard(q.mutex);
        for (auto it = q.posted.begin(); it != q.posted.end();) {
            if (it->window == window) {
                dropped.push_back(std::move(*it));
                it = q.posted.erase(it);
            } else {
                ++it;
            }
        }
    }
    AnswerDropped(*impl_->queue,
                  [window](const SendRecord& rec) { return rec.msg.window == window; });
}

void MessageLoop::setTimer(WindowId window, std::uintptr_t timerId, Clock::Duration interval) {
    if (HandlerOn(impl_->queue.get(), window) == nullptr) {
        return;
    }
    interval = std::max(interval, kMinTimerInterval);
    Clock::TimePoint due = Later(impl_->clock.now(), interval);
    // Setting an existing id again restarts that timer with the new interval instead of adding a
    // second one.
    for (Impl::Timer& t : impl_->timers) {
        if (t.window == window && t.id == timerId) {
            t.interval = interval;
            t.due = due;
            return;
        }
    }
    impl_->timers.push_back(Impl::Timer{window, timerId, interval, due});
}

void MessageLoop::killTimer(WindowId window, std::uintptr_t timerId) {
    // Ticks are made in take() and not stored in the posted queue, so none is left waiting there
    // once the entry is gone.
    std::erase_if(impl_->timers,
                  [&](const Impl::Timer& t) { return t.window == window && t.id == timerId; });
}

bool MessageLoop::getMessage(Message& msg) {
    // A quit gives false, which ends run(); msg then holds the exit code in wParam.
    return impl_->take(msg, true, false) == Impl::Took::Message;
}

bool MessageLoop::peekMessage(Message& msg) {
    // Unlike getMessage, this returns true for a quit too, so the caller must look for kWmQuit
    // itself.
    return impl_->take(msg, false, false) != Impl::Took::Nothing;
}

std::intptr_t MessageLoop::dispatch(Message& msg) {
    std::intptr_t result = 0;
    if (msg.window != 0) {
        // Looked up again because the window may have been destroyed since the message was taken;
        // the result is then 0.
        if (MessageHandler* h = HandlerOn(impl_->queue.get(), msg.window)) {
            result = h->handleMessage(msg);
        }
    }
    msg.payload.reset();
    return result;
}

int MessageLoop::run() {
    Message msg;
    while (getMessage(msg)) {
        dispatch(msg);
    }
    return static_cast<int>(msg.wParam);
}

bool MessageLoop::runUntil(const std::function<bool()>& done) {
    for (;;) {
        // Tested on this thread before each take, which may block. A condition changed by another
        // thread is noticed after the next message, send or timer, so that thread should post
        // something.
        if (done()) {
            return true;
        }
        Message msg;
        switch (impl_->take(msg, true, true)) {
            case Impl::Took::Quit:
                // take() has cleared the flag; setting it again lets the enclosing loop end with
                // the same code.
                postQuit(static_cast<int>(msg.wParam));  // for the outer loop
                return false;
            case Impl::Took::Message:
                dispatch(msg);
                break;
            case Impl::Took::Nothing:
                break;
        }
    }
}

void MessageLoop::postQuit(int code) {
    LoopQueue& q = *impl_->queue;
    std::lock_guard guard(q.mutex);
    // A flag, not a queued message: postQuit(1) then postQuit(2) before the loop looks gives one
    // quit with code 2.
    q.quitPending = true;
    q.quitCode = code;
    q.signal();
}

Clock& MessageLoop::clock() const {
    return impl_->clock;
}

int MessageLoop::wakeFd() const {
    // Timers do not write to this descriptor, so a caller polling it must also limit its wait by
    // nextTimerDue().
    return impl_->queue->wakeFd;
}

Clock::TimePoint MessageLoop::nextTimerDue() const {
    return impl_->nextDue();
}

bool PostMessage(WindowId window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam,
                 std::unique_ptr<MessagePayload> payload) {
    {
        WindowRegistry& reg = Windows();
        std::lock_guard guard(reg.mutex);
        auto it = reg.windows.find(window);
        if (it != reg.windows.end()) {
            LoopQueue& q = *it->second.queue;
            // Taken while the registry is still locked, so the window cannot be destroyed between
            // the lookup and the push.
            std::lock_guard queueGuard(q.mutex);
            if (!q.closed) {
                q.posted.push_back(Message{window, id, wParam, lParam, std::move(payload)});
                q.signal();
                return true;
            }
        }
    }
    payload.reset();  // outside the locks: a payload's destructor may post
    return false;
}

std::intptr_t SendMessage(WindowId window, std::uint32_t id, std::uintptr_t wParam,
                          std::intptr_t lParam, std::unique_ptr<MessagePayload> payload) {
    std::shared_ptr<LoopQueue> queue;
    MessageHandler* handler = nullptr;
    // Created before the locks, so on the early returns the payload it holds is freed after they
    // are released.
    auto rec = std::make_shared<SendRecord>();
    rec->msg = Message{window, id, wParam, lParam, std::move(payload)};
    {
        WindowRegistry& reg = Windows();
        std::lock_guard guard(reg.mutex);
        auto it = reg.windows.find(window);
        if (it == reg.windows.end()) {
            return 0;
        }
        queue = it->second.queue;
        handler = it->second.handler;
        // The owner must not queue to itself: it would wait for an answer that it alone can give.
        // It calls the handler directly below, ahead of anything queued.
        if (queue->owner != std::this_thread::get_id()) {
            std::lock_guard queueGuard(queue->mutex);
            if (queue->closed) {
                return 0;
            }
            queue->sends.push_back(rec);
            queue->signal();
        }
    }
    if (queue->owner == std::this_thread::get_id()) {
        return handler->handleMessage(rec->msg);
    }
    std::unique_lock lock(queue->mutex);
    // The test on done covers an answer given before the wait began. The local shared pointer
    // keeps the mutex alive even if the loop is destroyed meanwhile.
    rec->answered.wait(lock, [&] { return rec->done; });
    return rec->result;
}

bool IsWindow(WindowId window) {
    WindowRegistry& reg = Windows();
    std::lock_guard guard(reg.mutex);
    // True for this moment only: another thread may destroy the window right after, so rely on
    // PostMessage's own result.
    return reg.windows.count(window) != 0;
}

}  // namespace tvl::platform
