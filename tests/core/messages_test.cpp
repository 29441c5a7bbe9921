#include "client/core/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/message_recorder.h"

namespace tvl::core {
namespace {

using testing::CountingText;
using testing::Received;
using testing::RecordingWindow;

struct MessageNameCase {
    std::uint32_t id;
    const char* name;
};

TEST(MessageName, EveryPrivateMessageHasItsNameAndValue) {
    const MessageNameCase cases[] = {
        {1025, "UM_LOGIN_RESULT"},
        {1026, "UM_NETWORK_RESULT"},
        {1027, "UM_STOP_RESULT"},
        {1028, "UM_MONITOR_STATE"},
        {1029, "UM_BALANCE_RESULT"},
        {1030, "UM_UPGRADES_RESULT"},
        {1031, "UM_TRAY"},
        {1032, "UM_ORDER_RESULT"},
        {1033, "UM_DEPOSIT_RESULT"},
        {1034, "UM_CHANGE_USER"},
        {1035, "UM_REGISTER_CODE_RESULT"},
        {1036, "UM_SIGNUP_RESULT"},
        {1037, "UM_SHOW_ABOUT"},
        {1038, "UM_RESET_CODE_RESULT"},
        {1039, "UM_RESET_RESULT"},
        {1040, "UM_PASSWORD_RESULT"},
        {1041, "UM_SERVICES_RESULT"},
        {1042, "UM_RESERVED_18"},
        {1043, "UM_SIGNED_IN_ELSEWHERE"},
        {1044, "UM_SHARE_INFO_RESULT"},
        {1045, "UM_SHARE_BIND_RESULT"},
        {1046, "UM_SHARE_CODE_RESULT"},
        {1047, "UM_SHARE_UNBIND_RESULT"},
        {1048, "UM_KICK_REQUIRED"},
        {1049, "UM_PAY_CONFIRM"},
        {1050, "UM_AUTOPAY_RESULT"},
        {1024, ""},
        {1051, ""},
        {0, ""},
        {platform::kWmTimer, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageName(c.id), c.name) << c.id;
    }
    EXPECT_EQ(UM_LOGIN_RESULT, 1025u);
    EXPECT_EQ(UM_AUTOPAY_RESULT, 1050u);
}

class PostResultTest : public ::testing::Test {
protected:
    platform::MessageLoop loop_;
    RecordingWindow window_;
    std::atomic<int> live_{0};

    void DispatchAll() {
        platform::Message msg;
        // Does not wait: the loop ends as soon as the queue is empty, so tests can also call it to
        // show that nothing was queued.
        while (loop_.peekMessage(msg)) {
            // The window copies the text into its record here, so the record stays valid after the
            // payload is freed.
            loop_.dispatch(msg);
            msg = platform::Message{};  // frees the payload, as the loop's caller does
        }
    }
};

TEST_F(PostResultTest, TheWindowReceivesFlagAndText) {
    const platform::WindowId id = loop_.createWindow(&window_);
    EXPECT_TRUE(PostResult(id, UM_LOGIN_RESULT, 1, "登录成功"));
    EXPECT_TRUE(PostResult(id, UM_DEPOSIT_RESULT, 0, "APP服务器:bad card(4001)"));
    DispatchAll();
    // Expects the flag in wParam and the messages in the order they were posted.
    EXPECT_EQ(window_.received,
              (std::vector<Received>{{UM_LOGIN_RESULT, 1, "登录成功"},
                                     {UM_DEPOSIT_RESULT, 0, "APP服务器:bad card(4001)"}}));
}

TEST_F(PostResultTest, TheTextIsFreedWithTheMessage) {
    const platform::WindowId id = loop_.createWindow(&window_);
    EXPECT_TRUE(PostResult(id, UM_ORDER_RESULT, 1, std::make_unique<CountingText>("ok", live_)));
    // The post has handed the text to the queue, which keeps it alive until the message is taken
    // out and cleared.
    EXPECT_EQ(live_.load(), 1);  // waits in the queue
    DispatchAll();
    EXPECT_EQ(live_.load(), 0);
    // Asserts the size first, because reading element 0 of an empty vector would be undefined.
    ASSERT_EQ(window_.received.size(), 1u);
    EXPECT_EQ(window_.received[0].text, "ok");
}

TEST_F(PostResultTest, APostToADestroyedWindowFailsAndFreesTheText) {
    const platform::WindowId id = loop_.createWindow(&window_);
    loop_.destroyWindow(id);
    // Repeated so that even an occasional leak would add up in the counter.
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(
            PostResult(id, UM_NETWORK_RESULT, 1, std::make_unique<CountingText>("late", live_)));
        // The overload that takes plain text builds its own holder, which the counter cannot see,
        // so only the failed result is checked here.
        EXPECT_FALSE(PostResult(id, UM_NETWORK_RESULT, 0, "late"));
    }
    EXPECT_EQ(live_.load(), 0);
    DispatchAll();
    EXPECT_TRUE(window_.received.empty());
}

TEST_F(PostResultTest, PendingTextsAreFreedWhenTheWindowCloses) {
    const platform::WindowId id = loop_.createWindow(&window_);
    PostResult(id, UM_SIGNUP_RESULT, 1, std::make_unique<CountingText>("queued", live_));
    loop_.destroyWindow(id);
    // Checked before DispatchAll, so it is closing the window that frees the waiting text and not
    // the later draining of the queue.
    EXPECT_EQ(live_.load(), 0);
    DispatchAll();
    EXPECT_TRUE(window_.received.empty());
}

TEST(MessageTextOf, EmptyWithoutATextHolder) {
    platform::Message none;
    EXPECT_EQ(MessageTextOf(none), "");
    // A payload of another type, to show that the type is checked: the answer is an empty text, as
    // for a message without any payload.
    struct Other : platform::MessagePayload {};
    platform::Message other;
    other.payload = std::make_unique<Other>();
    EXPECT_EQ(MessageTextOf(other), "");
    platform::Message text;
    text.payload = std::make_unique<MessageText>("hello");
    EXPECT_EQ(MessageTextOf(text), "hello");
}

}  // namespace
}  // namespace tvl::core
