// TTimer on the platform message loop: a repeating timer whose ticks arrive as loop messages,
// so it runs on the loop's clock (virtual in tests) and inside nested loops.
//
// Loop thread only.
#pragma once

#include <chrono>
#include <functional>

#include "platform/message_queue.h"

namespace tvl::controls::forms {

class Timer : private platform::MessageHandler {
public:
    explicit Timer(platform::MessageLoop& loop,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(1000),
                   bool enabled = true);
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::chrono::milliseconds interval() const { return interval_; }
    void setInterval(std::chrono::milliseconds interval);

    std::function<void(Timer&)> onTimer;

private:
    std::intptr_t handleMessage(platform::Message& msg) override;
    void arm();

    platform::MessageLoop& loop_;
    platform::WindowId window_;
    std::chrono::milliseconds interval_;
    bool enabled_;
};

}  // namespace tvl::controls::forms
