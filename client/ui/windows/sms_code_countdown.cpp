#include "client/ui/windows/sms_code_countdown.h"

#include <chrono>
#include <string>

#include "client/ui/framework/window.h"

namespace tvl::ui {

namespace {

constexpr std::string_view kIdleText = "点击获取";

}  // namespace

void SmsCodeCountdown::start() {
    deadline_ = window_.system().loop().clock().now() + std::chrono::seconds(kSeconds);
    running_ = true;
    button_.setState(kStateDisabled, 0);
    show(kSeconds);
    window_.SetTimer(kTimerId, std::chrono::milliseconds(1000));
}

void SmsCodeCountdown::reset() {
    window_.KillTimer(kTimerId);
    running_ = false;
    button_.setText(kIdleText);
    button_.setState(0, kStateDisabled);
}

bool SmsCodeCountdown::onTimer(std::uintptr_t timerId) {
    if (timerId != kTimerId) {
        return false;
    }
    if (!running_) {
        window_.KillTimer(kTimerId);
        return true;
    }
    const int left = secondsLeft();
    if (left <= 0) {
        reset();
    } else {
        show(left);
    }
    return true;
}

int SmsCodeCountdown::secondsLeft() const {
    if (!running_) {
        return 0;
    }
    const auto rest = deadline_ - window_.system().loop().clock().now();
    if (rest <= platform::Clock::Duration::zero()) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(rest).count());
}

void SmsCodeCountdown::show(int seconds) {
    button_.setText("重新获取(" + std::to_string(seconds) + ")");
}

}  // namespace tvl::ui
