#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace tvl::platform {
namespace {

using namespace std::chrono_literals;

// The signals a thread blocks, from its "SigBlk:" line.
unsigned long long Blocked(const std::string& tid) {
    std::ifstream status("/proc/self/task/" + tid + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0) {
            return std::stoull(line.substr(7), nullptr, 16);
        }
    }
    return 0;
}

// The handler runs on the object's own thread, which sits in poll() between signals: that
// thread must block both signals, as a handler the kernel put on it could wait there for ever.
// Delivered either way, to a handler or held blocked for the object's thread.
TEST(StopSignals, EitherSignalToTheProcessReachesTheHandlerOnAThreadThatBlocksThem) {
    const unsigned long long stops = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    for (const auto delivery : {StopSignals::Delivery::Caught, StopSignals::Delivery::Blocked}) {
        for (const int sent : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(testing::Message() << "signal " << sent << ", blocked "
                                            << (delivery == StopSignals::Delivery::Blocked));
            std::mutex mutex;
            std::condition_variable changed;
            std::vector<int> calls;
            unsigned long long handlerBlocks = 0;
            unsigned long long creatorBlocks = 0;
            {
                StopSignals signals(
                    [&](int signal) {
                        const unsigned long long blocked = Blocked(std::to_string(::gettid()));
                        std::lock_guard lock(mutex);
                        calls.push_back(signal);
                        handlerBlocks = blocked;
                        changed.notify_all();
                    },
                    delivery);
                creatorBlocks = Blocked(std::to_string(::gettid()));
                ASSERT_EQ(::kill(::getpid(), sent), 0);
                std::unique_lock lock(mutex);
                // A bound against a hang, not a measure of speed.
                ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return !calls.empty(); }));
                EXPECT_EQ(signals.received(), sent);
            }
            EXPECT_EQ(calls, std::vector<int>{sent});
            EXPECT_EQ(handlerBlocks & stops, stops);
            EXPECT_EQ(creatorBlocks & stops,
                      delivery == StopSignals::Delivery::Blocked ? stops : 0u);
            // Afterwards the creating thread's own mask is as it was.
            EXPECT_EQ(Blocked(std::to_string(::gettid())) & stops, 0u);
        }
    }
}

}  // namespace
}  // namespace tvl::platform
