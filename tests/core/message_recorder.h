// Test helpers for result messages: a text holder that counts live instances (so a test sees
// every text freed), and the shared recording window under the names these tests use.
#pragma once

#include <atomic>
#include <string>

#include "client/core/messages.h"
#include "platform/message_queue.h"
#include "tests/support/recording_window.h"

namespace tvl::core::testing {

struct CountingText : MessageText {
    CountingText(std::string t, std::atomic<int>& live) : MessageText(std::move(t)), live_(live) {
        ++live_;
    }
    ~CountingText() override { --live_; }
    std::atomic<int>& live_;
};

using test::Received;
using test::RecordingWindow;

}  // namespace tvl::core::testing
