#include "platform/glib/message_loop_source.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock.h"

namespace tvl::platform::glib {
namespace {

struct Recorder : MessageHandler {
    std::vector<std::uint32_t> ids;
    std::function<void(Message&)> onMessage;
    std::intptr_t handleMessage(Message& msg) override {
        ids.push_back(msg.id);
        if (onMessage) {
            onMessage(msg);
        }
        return 7;
    }
};

struct GlibLoopTest : ::testing::Test {
    GMainContext* context = g_main_context_new();
    VirtualClock clock;
    MessageLoop loop{clock};
    ~GlibLoopTest() override { g_main_context_unref(context); }
};

TEST_F(GlibLoopTest, PostsFromAnotherThreadAreDispatchedByTheContext) {
    MessageLoopSource source(loop, context, nullptr);
    Recorder window;
    const WindowId id = loop.createWindow(&window);
    std::thread poster([id] { PostMessage(id, 1030, 1); });
    EXPECT_TRUE(IterateUntil(source, context, [&] { return !window.ids.empty(); }));
    poster.join();
    EXPECT_EQ(window.ids, std::vector<std::uint32_t>{1030});
}

TEST_F(GlibLoopTest, SendFromWorkerIsAnsweredWhileTheContextRuns) {
    MessageLoopSource source(loop, context, nullptr);
    Recorder window;
    const WindowId id = loop.createWindow(&window);
    std::intptr_t answer = 0;
    bool finished = false;
    std::thread sender([&] {
        answer = SendMessage(id, 1040, 0);
        PostMessage(id, 1, 0);  // tells the test the answer is in
    });
    IterateUntil(source, context, [&] {
        finished = window.ids.size() == 2;
        return finished;
    });
    sender.join();
    EXPECT_EQ(answer, 7);
}

TEST_F(GlibLoopTest, TimersFireOnTheLoopClock) {
    MessageLoopSource source(loop, context, nullptr);
    Recorder window;
    const WindowId id = loop.createWindow(&window);
    loop.setTimer(id, 3, std::chrono::minutes(1));
    while (g_main_context_iteration(context, FALSE)) {
    }
    EXPECT_TRUE(window.ids.empty());
    clock.advance(std::chrono::minutes(1));
    IterateUntil(source, context, [&] { return !window.ids.empty(); });
    EXPECT_EQ(window.ids, std::vector<std::uint32_t>{kWmTimer});
}

TEST_F(GlibLoopTest, NestedIterationKeepsDispatchingAndQuitEndsEveryLevel) {
    int quitCode = -1;
    MessageLoopSource source(loop, context, [&](int code) { quitCode = code; });
    Recorder window;
    const WindowId id = loop.createWindow(&window);
    bool nestedEnded = true;
    window.onMessage = [&](Message& msg) {
        if (msg.id == 100) {  // a modal run inside a handler
            nestedEnded = IterateUntil(source, context, [] { return false; });
        }
    };
    PostMessage(id, 100, 0);
    PostMessage(id, 101, 0);
    loop.postQuit(5);
    EXPECT_FALSE(IterateUntil(source, context, [] { return false; }));
    EXPECT_FALSE(nestedEnded);
    EXPECT_EQ(quitCode, 5);
    EXPECT_EQ(window.ids, (std::vector<std::uint32_t>{100, 101}));
}

}  // namespace
}  // namespace tvl::platform::glib
