// The console "window": a message handler on the command's message loop. The workers post their
// results to it exactly as they post them to the desktop windows (the same starters, the same
// UM_* messages with the same text holders), and the command waits for them with a bound.
//
// Not thread safe: create, wait and destroy on the loop's thread. Other threads only post to its
// id (workers, the signal thread) or send UM_PAY_CONFIRM (the order worker).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/message_queue.h"

namespace tvl::cli {

// Messages of the command-line front end itself, above the client's UM_* range.
// kCliStop: end every wait (a stop signal). kCliJobDone: a job started by the front end for a
// worker that posts nothing of its own has ended; wParam is its result.
inline constexpr std::uint32_t kCliStop = platform::kWmUser + 0x100;
inline constexpr std::uint32_t kCliJobDone = platform::kWmUser + 0x101;

class ConsoleWindow : public platform::MessageHandler {
public:
    explicit ConsoleWindow(platform::MessageLoop& loop);
    ~ConsoleWindow() override;
    ConsoleWindow(const ConsoleWindow&) = delete;
    ConsoleWindow& operator=(const ConsoleWindow&) = delete;

    platform::WindowId id() const { return id_; }
    platform::MessageLoop& loop() const { return loop_; }

    // How UM_PAY_CONFIRM is answered: the question (ANSI) in, true to pay. Without an answerer
    // the payment is cancelled, as when the asking window is gone.
    using PaymentAnswerer = std::function<bool(const std::string& question)>;
    void setPaymentAnswerer(PaymentAnswerer answerer) { answerer_ = std::move(answerer); }

    enum class End { Message, TimedOut, Stopped };
    struct Wait {
        End end = End::TimedOut;
        platform::Message message;  // the message taken (End::Message), with its payload
    };

    // Runs the loop until one of `ids` has arrived (the earliest kept one is taken), `bound` has
    // passed on the loop's clock (none: no bound), or a stop was posted. A stop ends this wait and
    // every later one.
    Wait waitFor(std::initializer_list<std::uint32_t> ids,
                 std::optional<platform::Clock::Duration> bound);

    bool stopped() const { return stopped_; }

    std::intptr_t handleMessage(platform::Message& msg) override;

private:
    static constexpr std::uintptr_t kBoundTimer = 1;

    platform::MessageLoop& loop_;
    platform::WindowId id_;
    PaymentAnswerer answerer_;
    std::deque<platform::Message> inbox_;  // results not taken yet, in arrival order
    std::optional<platform::Clock::Duration> activeBound_;  // of the wait under way
    bool timedOut_ = false;
    bool stopped_ = false;
};

}  // namespace tvl::cli
