/*
 * Gives a test a window whose messages are kept in order of arrival. The loop turns only inside
 * waitFor and drain, so nothing is recorded between those calls.
 */
#include "tests/hotspot/inbox.h"

#include "client/core/messages.h"

namespace tvl::hotspot::testing {
namespace {

constexpr std::uintptr_t kTimeoutTimer = 0x7e57;

}  // namespace

Inbox::Inbox() : window_(loop_.createWindow(this)) {}

Inbox::~Inbox() {
    loop_.destroyWindow(window_);
}

// The count covers all messages since construction, not new ones. The timer ends the loop if too
// few arrive.
bool Inbox::waitFor(std::size_t count, std::chrono::milliseconds timeout) {
    if (posted_.size() >= count) {
        return true;
    }
    timedOut_ = false;
    loop_.setTimer(window_, kTimeoutTimer, timeout);
    loop_.runUntil([&] { return posted_.size() >= count || timedOut_; });
    loop_.killTimer(window_, kTimeoutTimer);
    return posted_.size() >= count;
}

void Inbox::drain() {
    platform::Message msg;
    while (loop_.peekMessage(msg)) {
        loop_.dispatch(msg);
    }
}

std::intptr_t Inbox::handleMessage(platform::Message& msg) {
    if (msg.id == platform::kWmTimer) {
        // Timer messages are never recorded, so they cannot disturb the count.
        timedOut_ = timedOut_ || msg.wParam == kTimeoutTimer;
        return 0;
    }
    Posted p;
    p.id = msg.id;
    p.wParam = msg.wParam;
    // Without a payload the text stays unset, which differs from empty.
    if (msg.payload) {
        p.text = std::string(core::MessageTextOf(msg));
    }
    posted_.push_back(std::move(p));
    return 0;
}

}  // namespace tvl::hotspot::testing
