// A window on a message loop of the test thread that records what workers post to it. Waits are
// bounded in real time by a timer of the loop; nothing sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_queue.h"

namespace tvl::hotspot::testing {

struct Posted {
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::optional<std::string> text;  // the text holder's text; none when lParam carried nothing
};

class Inbox : private platform::MessageHandler {
public:
    Inbox();
    ~Inbox() override;
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    platform::WindowId window() const { return window_; }

    // Dispatches until `count` messages have arrived in all, or `timeout` passes (real time).
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Dispatches what is queued already, without waiting.
    void drain();

    const std::vector<Posted>& posted() const { return posted_; }
    void clear() { posted_.clear(); }

private:
    std::intptr_t handleMessage(platform::Message& msg) override;

    platform::MessageLoop loop_;
    platform::WindowId window_ = 0;
    std::vector<Posted> posted_;
    bool timedOut_ = false;
};

}  // namespace tvl::hotspot::testing
