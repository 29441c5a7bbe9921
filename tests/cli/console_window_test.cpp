// The console window: results posted by other threads are taken with their texts, waits end at
// their bound on the loop's (virtual) clock or at a stop, and the payment confirmation is
// answered synchronously without eating into the wait.
#include "client/cli/console_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client/core/messages.h"
#include "platform/clock.h"
#include "platform/message_queue.h"

namespace tvl::cli {
namespace {

using namespace std::chrono_literals;

class ConsoleWindowTest : public ::testing::Test {
protected:
    // Declaration order matters: the loop is built on the clock and the window on the loop, so
    // each must exist before the next and outlive it.
    platform::VirtualClock clock_;
    platform::MessageLoop loop_{clock_};
    ConsoleWindow window_{loop_};
};

// The worker posts through a copy of the window's id, so the result may arrive before or during
// the wait, and its text must outlive the worker.
TEST_F(ConsoleWindowTest, TakesAResultPostedFromAWorkerWithItsText) {
    std::thread worker(
        [id = window_.id()] { core::PostResult(id, core::UM_LOGIN_RESULT, 1, "notice"); });
    const ConsoleWindow::Wait wait = window_.waitFor({core::UM_LOGIN_RESULT}, 10s);
    worker.join();
    ASSERT_EQ(wait.end, ConsoleWindow::End::Message);
    EXPECT_EQ(wait.message.id, core::UM_LOGIN_RESULT);
    EXPECT_EQ(wait.message.wParam, 1u);
    EXPECT_EQ(core::MessageTextOf(wait.message), "notice");
}

// Each wait takes one message of the kinds it asks for. The first passes over two services results
// to reach the third message, so the window has to keep both; the next two waits then get one
// each.
TEST_F(ConsoleWindowTest, KeepsOtherMessagesForALaterWaitInArrivalOrder) {
    core::PostResult(window_.id(), core::UM_SERVICES_RESULT, 1, "first");
    core::PostResult(window_.id(), core::UM_SERVICES_RESULT, 0, "second");
    core::PostResult(window_.id(), core::UM_SHARE_INFO_RESULT, 1, "info");

    ConsoleWindow::Wait wait = window_.waitFor({core::UM_SHARE_INFO_RESULT}, 10s);
    ASSERT_EQ(wait.end, ConsoleWindow::End::Message);
    EXPECT_EQ(core::MessageTextOf(wait.message), "info");

    wait = window_.waitFor({core::UM_SERVICES_RESULT}, 10s);
    ASSERT_EQ(wait.end, ConsoleWindow::End::Message);
    EXPECT_EQ(core::MessageTextOf(wait.message), "first");
    wait = window_.waitFor({core::UM_SERVICES_RESULT}, 10s);
    ASSERT_EQ(wait.end, ConsoleWindow::End::Message);
    EXPECT_EQ(core::MessageTextOf(wait.message), "second");
}

TEST_F(ConsoleWindowTest, AWorkerThatNeverAnswersEndsTheWaitAtItsBound) {
    std::thread timekeeper([&] {
        // Time may move only once the wait is blocked on the clock. If the 59 s passed before the
        // wait fixed its deadline, that deadline would lie at 119 s and the last second would not
        // reach it.
        ASSERT_TRUE(clock_.waitForBlocked(1));
        clock_.advance(59s);
        // Not yet: one second is left.
        ASSERT_TRUE(clock_.waitForBlocked(1));
        clock_.advance(1s);
    });
    const ConsoleWindow::Wait wait = window_.waitFor({core::UM_LOGIN_RESULT}, 60s);
    timekeeper.join();
    EXPECT_EQ(wait.end, ConsoleWindow::End::TimedOut);
    EXPECT_FALSE(window_.stopped());

    // A result that comes after its wait ended is taken by the next wait.
    core::PostResult(window_.id(), core::UM_LOGIN_RESULT, 0, "late");
    const ConsoleWindow::Wait next = window_.waitFor({core::UM_LOGIN_RESULT}, 60s);
    ASSERT_EQ(next.end, ConsoleWindow::End::Message);
    EXPECT_EQ(core::MessageTextOf(next.message), "late");
}

TEST_F(ConsoleWindowTest, AStopEndsThisWaitAndEveryLaterOne) {
    std::thread signaller([id = window_.id()] { platform::PostMessage(id, kCliStop, 0); });
    // With std::nullopt there is no time bound, so only a wanted message or the stop can end this
    // wait. The stop is posted once, yet it also ends the second wait, which has a bound.
    const ConsoleWindow::Wait wait = window_.waitFor({core::UM_MONITOR_STATE}, std::nullopt);
    signaller.join();
    EXPECT_EQ(wait.end, ConsoleWindow::End::Stopped);
    EXPECT_TRUE(window_.stopped());
    EXPECT_EQ(window_.waitFor({core::UM_MONITOR_STATE}, 10s).end, ConsoleWindow::End::Stopped);
}

TEST_F(ConsoleWindowTest, PaymentConfirmationIsAnsweredAndDoesNotCountAgainstTheBound) {
    std::string asked;
    window_.setPaymentAnswerer([&](const std::string& question) {
        asked = question;
        // This is twice the 60 s bound, so the wait would end as TimedOut if time spent in the
        // answerer counted.
        clock_.advance(120s);  // the user takes two minutes to answer
        return true;
    });
    std::atomic<std::intptr_t> answer{-1};
    std::thread worker([&, id = window_.id()] {
        // SendMessage returns the answer, and the initial -1 would reveal that none came. The
        // order result is posted only after that, so the question always comes first.
        answer = platform::SendMessage(id, core::UM_PAY_CONFIRM, 1, 0,
                                       std::make_unique<core::MessageText>("购买A,需要支付1.00"));
        core::PostResult(id, core::UM_ORDER_RESULT, 1, "");
    });
    const ConsoleWindow::Wait wait = window_.waitFor({core::UM_ORDER_RESULT}, 60s);
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(asked, "购买A,需要支付1.00");
    EXPECT_EQ(wait.end, ConsoleWindow::End::Message);
}

// With no answerer set, the question gets 0. The job-done message follows only once SendMessage
// has returned, so its arrival also shows that the worker was not left hanging.
TEST_F(ConsoleWindowTest, WithoutAnAnswererThePaymentIsCancelled) {
    std::atomic<std::intptr_t> answer{-1};
    std::thread worker([&, id = window_.id()] {
        answer = platform::SendMessage(id, core::UM_PAY_CONFIRM, 1, 0,
                                       std::make_unique<core::MessageText>("q"));
        platform::PostMessage(id, kCliJobDone, 0);
    });
    EXPECT_EQ(window_.waitFor({kCliJobDone}, 10s).end, ConsoleWindow::End::Message);
    worker.join();
    EXPECT_EQ(answer.load(), 0);
}

}  // namespace
}  // namespace tvl::cli
