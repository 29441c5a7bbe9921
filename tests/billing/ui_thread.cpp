/*
 * Runs a message loop on the test thread and logs what its windows receive. A Recorder per window
 * appends to one shared log, received_, which the counting and filtering methods search by window
 * and id. The waits run the loop until a condition holds or a Watchdog's timer message arrives, so
 * messages are handled only while a wait, drain() or the loop itself runs.
 */
#include "tests/billing/ui_thread.h"

#include <algorithm>

#include "client/core/messages.h"

namespace tvl::billing::testing {

class UiThread::Recorder : public platform::MessageHandler {
public:
    explicit Recorder(UiThread& owner) : owner_(owner) {}

    std::intptr_t handleMessage(platform::Message& msg) override {
        Received r;
        r.window = id;
        r.id = msg.id;
        r.wParam = msg.wParam;
        r.lParam = msg.lParam;
        // Kept apart from `text`, so that an empty text payload can be told from none.
        r.hasText = dynamic_cast<const core::MessageText*>(msg.payload.get()) != nullptr;
        r.text = std::string(core::MessageTextOf(msg));
        owner_.received_.push_back(std::move(r));
        return msg.id == core::UM_PAY_CONFIRM ? owner_.confirmAnswer : 0;
    }

    platform::WindowId id = 0;

private:
    UiThread& owner_;
};

class UiThread::Watchdog : public platform::MessageHandler {
public:
    std::intptr_t handleMessage(platform::Message& msg) override {
        if (msg.id == platform::kWmTimer) {
            expired = true;
        }
        return 0;
    }
    bool expired = false;
};

UiThread::UiThread() = default;

UiThread::~UiThread() {
    // The loop holds raw pointers to the recorders, so their windows go first.
    for (const auto& w : windows_) {
        loop_.destroyWindow(w->id);
    }
}

platform::WindowId UiThread::createWindow() {
    windows_.push_back(std::make_unique<Recorder>(*this));
    // The id exists only once the loop has made the window, so it is filled in afterwards.
    windows_.back()->id = loop_.createWindow(windows_.back().get());
    return windows_.back()->id;
}

void UiThread::destroyWindow(platform::WindowId window) {
    loop_.destroyWindow(window);
}

bool UiThread::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // Lives on the stack, so its window must be destroyed before returning.
    Watchdog watchdog;
    const platform::WindowId timer = loop_.createWindow(&watchdog);
    loop_.setTimer(timer, 1, timeout);
    loop_.runUntil([&] { return done() || watchdog.expired; });
    loop_.destroyWindow(timer);
    // Asked again, so a condition met just as the timer fired still counts as success.
    return done();
}

bool UiThread::waitFor(platform::WindowId window, std::uint32_t id, std::size_t n,
                       std::chrono::milliseconds timeout) {
    // Counts messages from before the call too.
    return waitUntil([&] { return count(window, id) >= n; }, timeout);
}

void UiThread::drain() {
    platform::Message msg;
    // Messages posted by a handler meanwhile are dispatched as well.
    while (loop_.peekMessage(msg)) {
        loop_.dispatch(msg);
    }
}

std::size_t UiThread::count(platform::WindowId window, std::uint32_t id) const {
    return static_cast<std::size_t>(
        std::count_if(received_.begin(), received_.end(),
                      [&](const Received& r) { return r.window == window && r.id == id; }));
}

std::vector<Received> UiThread::of(platform::WindowId window, std::uint32_t id) const {
    std::vector<Received> out;
    for (const Received& r : received_) {
        if (r.window == window && r.id == id) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<std::uint32_t> UiThread::idsOf(platform::WindowId window) const {
    std::vector<std::uint32_t> out;
    for (const Received& r : received_) {
        if (r.window == window) {
            out.push_back(r.id);
        }
    }
    return out;
}

}  // namespace tvl::billing::testing
