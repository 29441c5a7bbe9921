// A window that records every message it receives: the one recording window of the tests. The
// text is the result holder's text (empty when the message carried none).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/core/messages.h"
#include "platform/message_queue.h"

namespace tvl::test {

struct Received {
    std::uint32_t id = 0;
    std::uintptr_t wParam = 0;
    std::string text;
    std::intptr_t lParam = 0;
    // Tests list what they expect as {id, wParam, text}; lParam is checked on its own.
    bool operator==(const Received& o) const {
        return id == o.id && wParam == o.wParam && text == o.text;
    }
};

class RecordingWindow : public platform::MessageHandler {
public:
    std::intptr_t handleMessage(platform::Message& msg) override {
        received.push_back({msg.id, msg.wParam, std::string(core::MessageTextOf(msg)), msg.lParam});
        return 0;
    }
    std::vector<Received> received;
};

}  // namespace tvl::test
