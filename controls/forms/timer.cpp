/*
 * The timer registers itself as the handler of its own loop window, and arm turns the enabled flag
 * and interval into one loop timer on it.
 */
#include "controls/forms/timer.h"

namespace tvl::controls::forms {

Timer::Timer(platform::MessageLoop& loop, std::chrono::milliseconds interval, bool enabled)
    : loop_(loop), window_(loop.createWindow(this)), interval_(interval), enabled_(enabled) {
    arm();
}

Timer::~Timer() {
    loop_.destroyWindow(window_);
}

void Timer::arm() {
    // Like the VCL: an interval of 0 stops the timer.
    if (enabled_ && interval_.count() > 0) {
        loop_.setTimer(window_, 1, interval_);
    } else {
        loop_.killTimer(window_, 1);
    }
}

void Timer::setEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        arm();
    }
}

void Timer::setInterval(std::chrono::milliseconds interval) {
    // Setting the same interval again does not re-arm the timer.
    if (interval != interval_) {
        interval_ = interval;
        arm();
    }
}

std::intptr_t Timer::handleMessage(platform::Message& msg) {
    // Checked again here so that a tick delivered after disabling does not reach onTimer.
    if (msg.id == platform::kWmTimer && enabled_ && onTimer) {
        onTimer(*this);
    }
    return 0;
}

}  // namespace tvl::controls::forms
