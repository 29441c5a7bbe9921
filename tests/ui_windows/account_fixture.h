// The account windows over a main-window stand-in, on the headless back end and a virtual
// clock, with the shipped UI pack. A test lists steps that act as the user; each runs on the
// innermost window of the modal chain once the loop turns, and a step that returns false is
// tried again on the next turn (a worker's answer, a box that has not opened yet).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "client/core/client_context.h"
#include "client/core/worker.h"
#include "client/service/service_call.h"
#include "client/ui/windows/client_link.h"
#include "platform/codepage.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_windows/windows_fixture.h"

namespace tvl::ui::testing {

inline constexpr std::uint32_t kDriveMessage = platform::kWmUser + 0x1F1;

// The main window stand-in: records what the windows post to it and runs the test's steps.
class DrivenOwner : public TestOwner {
public:
    using StepFn = std::function<bool(Window& top)>;
    using TestOwner::TestOwner;

    // Appends a step; the first one is posted by go().
    DrivenOwner& then(StepFn step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    void go() const { platform::PostMessage(id(), kDriveMessage, 0); }
    bool done() const { return steps_.empty(); }

    // The innermost window of the modal chain over this one (itself when none runs).
    Window& top() {
        Window* w = this;
        while (Window* child = system().modalChildOf(*w)) {
            w = child;
        }
        return *w;
    }

protected:
    std::intptr_t OnMessage(platform::Message& msg) override {
        if (msg.id != kDriveMessage) {
            return TestOwner::OnMessage(msg);
        }
        drive();
        return 0;
    }

private:
    void drive() {
        if (steps_.empty()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = now;
        }
        if (steps_.front()(top())) {
            steps_.pop_front();
            started_.reset();
            if (!steps_.empty()) {
                go();
            }
            return;
        }
        if (now - *started_ > std::chrono::seconds(20)) {
            ADD_FAILURE() << "a step never held (" << steps_.size() << " steps left)";
            steps_.clear();
            started_.reset();
            for (Window* w = &top(); w != this; w = &top()) {
                w->Destroy();
            }
            return;
        }
        retry_.request(id());
    }

    // Posts the step again from another thread a moment later, so that the loop meanwhile
    // finds its queue empty and delivers its timers (they come after posted messages).
    class Retry {
    public:
        Retry() : thread_([this] { run(); }) {}
        ~Retry() {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            cv_.notify_all();
            thread_.join();
        }
        void request(platform::WindowId window) {
            {
                std::lock_guard lock(mutex_);
                window_ = window;
            }
            cv_.notify_all();
        }

    private:
        void run() {
            std::unique_lock lock(mutex_);
            while (!stop_) {
                cv_.wait(lock, [this] { return stop_ || window_ != 0; });
                if (stop_) {
                    break;
                }
                const platform::WindowId window = std::exchange(window_, 0);
                cv_.wait_for(lock, std::chrono::milliseconds(1), [this] { return stop_; });
                platform::PostMessage(window, kDriveMessage, 0);
            }
        }
        std::mutex mutex_;
        std::condition_variable cv_;
        platform::WindowId window_ = 0;
        bool stop_ = false;
        std::thread thread_;
    };

    Retry retry_;
    std::optional<std::chrono::steady_clock::time_point> started_;
    std::deque<StepFn> steps_;
};

// ---- what the user does, as the renderer reports it ----

inline Element ById(const Window& w, std::string_view id) {
    return w.view() != nullptr ? w.view()->findById(id) : Element();
}

inline void Type(const Window& w, std::string_view id, std::string_view text) {
    auto input = std::make_unique<PageInput>();
    input->kind = PageInput::Kind::Value;
    input->serial = ById(w, id).serial();
    input->text = std::string(text);
    PostPageInput(w.id(), std::move(input));
}

inline void Focus(const Window& w, std::string_view id) {
    auto input = std::make_unique<PageInput>();
    input->kind = PageInput::Kind::Focus;
    input->serial = ById(w, id).serial();
    PostPageInput(w.id(), std::move(input));
}

inline void Key(const Window& w, std::uint32_t type, std::uint32_t code) {
    auto input = std::make_unique<PageInput>();
    input->kind = PageInput::Kind::Key;
    input->keyType = type;
    input->keyCode = code;
    PostPageInput(w.id(), std::move(input));
}

// Enter pressed and released in the field `id`.
inline void EnterIn(const Window& w, std::string_view id) {
    Focus(w, id);
    Key(w, kKeyDown, kKeyEnter);
    Key(w, kKeyUp, kKeyEnter);
}

inline void Click(const Window& w, std::string_view id) {
    PostClick(w, ById(w, id));
}

inline bool Is(const Window& w, std::string_view className) {
    return w.windowClass().name == className;
}

struct AccountTest : WindowsTest {
    DrivenOwner main{system, &pack};
    test::TempDir dir;
    std::unique_ptr<core::ClientContext> ctx;
    service::WorkerEnv env;          // where the windows' workers go (each fixture sets it)
    std::vector<std::string> boxes;  // texts of the message boxes seen, in order
    // The last box a step acted on: its close is on its way, the next box step waits for another.
    platform::WindowId handledBox = 0;

    // What the main window hands the account windows it opens.
    ClientLink client() { return {ctx.get(), &env}; }

    void SetUp() override {
        ASSERT_TRUE(pack.isOpen()) << TVL_UI_PACK_FILE;
        platform::SetAnsiCodeset("GBK");
        ASSERT_TRUE(main.Create(0, Rect{100, 100, 1100, 802}));
        main.native()->show();
        std::filesystem::create_directories(dir.path() / "settings");
        std::filesystem::create_directories(dir.path() / "program");
        ctx = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir.path() / "settings", dir.path() / "program"});
    }
    void TearDown() override {
        EXPECT_TRUE(core::WaitForWorkers(std::chrono::seconds(30)));
        platform::SetAnsiCodeset("");
    }

    // A step: waits for a message box, records its text, presses OK.
    DrivenOwner::StepFn AcceptBox() {
        return [this](Window& top) {
            if (!Is(top, "tvlMsg") || top.id() == handledBox) {
                return false;
            }
            handledBox = top.id();
            boxes.push_back(ById(top, "msg").text());
            Click(top, "okbtn");
            return true;
        };
    }
    // A step that runs `act` on the innermost window, which must be of `className`.
    DrivenOwner::StepFn On(std::string_view className, std::function<void(Window&)> act) {
        return [this, className, act = std::move(act)](Window& top) {
            if (!Is(top, className) || (className == "tvlMsg" && top.id() == handledBox)) {
                return false;
            }
            if (className == "tvlMsg") {
                handledBox = top.id();
            }
            act(top);
            return true;
        };
    }
};

}  // namespace tvl::ui::testing
