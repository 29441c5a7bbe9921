// Window messages between threads: each UI thread runs one MessageLoop; windows are ids in a
// process-wide registry, so a post to a window that is gone fails cleanly and frees its payload.
//
// Thread safety: post/send/postQuit and the free functions may be called from any thread; window
// creation, timers, getMessage/dispatch/run belong to the loop's own thread (the thread that
// constructed it).
//
// Order of what a loop takes: messages sent from other threads are handled inside
// getMessage/peekMessage (never returned), then posted messages in order, then the quit message
// once the posted ones are gone, then due timers. Timers repeat; several missed periods give one
// kWmTimer, and the next one is due an interval after it was taken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.h"

namespace tvl::platform {

using WindowId = std::uint64_t;  // 0 is never a window
inline constexpr std::uint32_t kWmUser = 0x0400;
inline constexpr std::uint32_t kWmTimer = 0x0113;
inline constexpr std::uint32_t kWmQuit = 0x0012;

// Owned data that travels with a message (the message-text holder, a prepared page fragment...).
// Freed with the message: after dispatch, or when the target window is gone.
struct MessagePayload {
    virtual ~MessagePayload() = default;
};

struct Message {
    WindowId window = 0;
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::unique_ptr<MessagePayload> payload;
};

// What a window implements to receive messages. Returns the message result (what send answers).
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual std::intptr_t handleMessage(Message& msg) = 0;
};

class MessageLoop {
public:
    explicit MessageLoop(Clock& clock = RealClock());
    ~MessageLoop();  // destroys every window still registered on this loop
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    // Loop thread only. `handler` must outlive the window (destroyWindow or the loop's end).
    WindowId createWindow(MessageHandler* handler);
    void destroyWindow(WindowId window);  // pending messages for it are dropped, senders get 0
    // Starts or restarts a repeating timer of a window of this loop; intervals under 10 ms count
    // as 10 ms.
    void setTimer(WindowId window, std::uintptr_t timerId, Clock::Duration interval);
    void killTimer(WindowId window, std::uintptr_t timerId);

    // Blocks for the next message (timers become kWmTimer with wParam = timer id).
    // Returns false when the quit message was taken (its code in msg.wParam).
    bool getMessage(Message& msg);
    // Like getMessage but returns false at once when nothing is due. The quit message is
    // returned like any other (true, msg.id == kWmQuit, code in msg.wParam); dispatching it does
    // nothing.
    bool peekMessage(Message& msg);
    std::intptr_t dispatch(Message& msg);
    // get/dispatch until quit; returns the quit code.
    int run();
    // A nested loop (modal windows): dispatches until `done()` is true after a dispatch, or until
    // a quit message arrives, which it puts back for the outer loop. Returns false on quit.
    bool runUntil(const std::function<bool()>& done);
    void postQuit(int code);

    Clock& clock() const;

    // A file descriptor (eventfd) that becomes readable when a message or quit arrives; lets a
    // display toolkit's main loop (GLib) drive this loop through peekMessage/dispatch. It is
    // cleared when peekMessage finds nothing. Timers do not signal it: poll with a time-out up to
    // nextTimerDue().
    int wakeFd() const;
    // When the earliest timer is due on this loop's clock; TimePoint::max() without timers.
    Clock::TimePoint nextTimerDue() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Any thread. False when the window does not exist; the payload is freed either way.
bool PostMessage(WindowId window, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam = 0,
                 std::unique_ptr<MessagePayload> payload = {});
// Any thread. From the window's own thread the handler runs at once; from another thread this
// blocks until the window's loop has handled it, and answers 0 when the window is or goes away.
std::intptr_t SendMessage(WindowId window, std::uint32_t id, std::uintptr_t wParam,
                          std::intptr_t lParam = 0, std::unique_ptr<MessagePayload> payload = {});
bool IsWindow(WindowId window);

}  // namespace tvl::platform
