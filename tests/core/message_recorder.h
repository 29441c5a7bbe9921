// Test helpers for result messages: a text holder that counts live instances (so a test sees
// every text freed) and a window that records what it receives.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "client/core/messages.h"
#include "platform/message_queue.h"

namespace tvl::core::testing {

struct CountingText : MessageText {
    CountingText(std::string t, std::atomic<int>& live) : MessageText(std::move(t)), live_(live) {
        ++live_;
    }
    ~CountingText() override { --live_; }
    std::atomic<int>& live_;
};

struct Received {
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::string text;
    bool operator==(const Received&) const = default;
};

class RecordingWindow : public platform::MessageHandler {
public:
    std::intptr_t handleMessage(platform::Message& msg) override {
        received.push_back({msg.id, msg.wParam, std::string(MessageTextOf(msg))});
        return 0;
    }
    std::vector<Received> received;
};

}  // namespace tvl::core::testing
