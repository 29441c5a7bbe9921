// The test thread as the client's UI thread: a message loop with windows that record what the
// workers post to them and answer the synchronous payment confirmation. Waits are bounded: a
// watchdog timer ends a wait that would otherwise hang, and no test sleeps.
//
// Not thread safe: construct and use on the test thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_queue.h"

namespace tvl::billing::testing {

using namespace std::chrono_literals;

// One message a window received, in order of arrival.
struct Received {
    platform::WindowId window = 0;
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    bool hasText = false;  // it carried a text payload
    std::string text;
};

class UiThread {
public:
    UiThread();
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // A window that records every message; UM_PAY_CONFIRM is answered by `confirmAnswer`.
    platform::WindowId createWindow();
    void destroyWindow(platform::WindowId window);

    // What the windows answer to UM_PAY_CONFIRM (non-zero goes on with the payment).
    std::intptr_t confirmAnswer = 1;

    // Runs the loop until `done` holds or `timeout` (real time) passed; false on time-out.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);
    // Runs the loop until `window` has received `count` messages `id` in all.
    bool waitFor(platform::WindowId window, std::uint32_t id, std::size_t count = 1,
                 std::chrono::milliseconds timeout = 20s);
    // Hands every message already queued to its window without waiting for more.
    void drain();

    std::size_t count(platform::WindowId window, std::uint32_t id) const;
    // Messages `id` received by `window`, in order.
    std::vector<Received> of(platform::WindowId window, std::uint32_t id) const;
    // The ids `window` received, in order.
    std::vector<std::uint32_t> idsOf(platform::WindowId window) const;
    const std::vector<Received>& received() const { return received_; }

    platform::MessageLoop& loop() { return loop_; }

private:
    class Recorder;
    class Watchdog;

    platform::MessageLoop loop_;
    std::vector<std::unique_ptr<Recorder>> windows_;
    std::vector<Received> received_;
};

}  // namespace tvl::billing::testing
