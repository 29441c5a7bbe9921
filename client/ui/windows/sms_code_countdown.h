// The SMS-code button's countdown, shared by the registration, reset and add-sub-account
// windows: after a request the button is disabled and reads "重新获取(N)", N being the whole
// seconds left to a deadline 59 s after the click, until it reaches 0 or the request fails; then
// it reads "点击获取" and is enabled again.
//
// The text is computed from the deadline on the loop's clock at every tick of timer 1, so ticks
// that arrive late or coalesced never stretch the 59 seconds. UI thread only.
#pragma once

#include <cstdint>

#include "client/ui/engine/dom.h"
#include "platform/clock.h"

namespace tvl::ui {

class Window;

class SmsCodeCountdown {
public:
    static constexpr std::uintptr_t kTimerId = 1;
    static constexpr int kSeconds = 59;

    explicit SmsCodeCountdown(Window& window) : window_(window) {}

    // The button the countdown runs on (looked up when the page is there).
    void bind(Element button) { button_ = std::move(button); }
    // Starts at 59: disabled, "重新获取(59)", timer 1 at 1000 ms.
    void start();
    // Back to "点击获取", enabled, timer killed (at 0, or when the request failed).
    void reset();
    // The window's timer: true when it was the countdown's.
    bool onTimer(std::uintptr_t timerId);

    bool running() const { return running_; }
    // Whole seconds left (rounded up); 0 when not running.
    int secondsLeft() const;

private:
    void show(int seconds);

    Window& window_;
    Element button_;
    platform::Clock::TimePoint deadline_{};
    bool running_ = false;
};

}  // namespace tvl::ui
