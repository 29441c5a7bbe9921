// Windows on the headless back end and a virtual clock, with a pack of small pages.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client/ui/framework/headless_host.h"
#include "client/ui/framework/page_input.h"
#include "client/ui/framework/window.h"
#include "platform/clock.h"
#include "platform/message_queue.h"
#include "tests/ui/test_support.h"

namespace tvl::ui::testing {

inline const char* const kMainPage =
    "<html><head><link rel=stylesheet href='css/main.css'></head><body>"
    "<a id=titlemenu href='#'>menu</a><a id=close href='#'>x</a>"
    "<button id=go>go</button><div id=plain>x</div>"
    "<widget id=web type=webbrowser></widget></body></html>";
inline const char* const kDialogPage =
    "<html><head><title> 登录\n窗口 </title></head><body>"
    "<a id=close href='#'>x</a><button id=ok>ok</button>"
    "<input id=code filter='0~9' maxlength=4></body></html>";
inline const char* const kMenuPage =
    "<html><body><a id=item1 href='#'>one</a><a id=item2 href='#'>two</a></body></html>";

// Escape pressed on a window's page, as a renderer posts it.
inline void PostEscape(platform::WindowId window) {
    auto key = std::make_unique<PageInput>();
    key->kind = PageInput::Kind::Key;
    key->keyType = kKeyDown;
    key->keyCode = 27;
    PostPageInput(window, std::move(key));
}

class TestWindow : public Window {
public:
    TestWindow(WindowSystem& system, const CXMLDocument* pack, std::string_view className)
        : Window(system, *FindWindowClass(className), nullptr, pack) {}

    struct Behavior {
        std::string target;
        std::uint32_t event;
        std::uint32_t reason;
    };
    std::vector<Behavior> behaviors;
    std::vector<std::uint32_t> messages;
    std::vector<std::uintptr_t> timers;
    Element close;
    platform::WindowId madeAs = 0;  // the id of the last window made, kept after it is gone
    // Runs after the common create steps, inside the create handler.
    std::function<void(TestWindow&)> created;
    std::function<void(TestWindow&, platform::Message&)> onMessage;
    std::function<void(TestWindow&, std::uintptr_t)> onTimer;

protected:
    void OnCreate() override {
        madeAs = id();
        close = Find("close");
        if (created) {
            created(*this);
        }
    }
    bool OnBehavior(const Element& /*he*/, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override {
        behaviors.push_back({target.attributeOr("id", ""), event, reason});
        if (target == close && event == kHyperlinkClickHandled) {
            PostClose(0, 0);
            return true;
        }
        return false;
    }
    std::intptr_t OnMessage(platform::Message& msg) override {
        messages.push_back(msg.id);
        if (onMessage) {
            onMessage(*this, msg);
        }
        return 42;
    }
    void OnTimer(std::uintptr_t timerId) override {
        timers.push_back(timerId);
        if (onTimer) {
            onTimer(*this, timerId);
        }
    }
};

// Fails the test and ends every loop with a quit when a run has not finished in real time.
class Watchdog {
public:
    explicit Watchdog(platform::MessageLoop& loop,
                      std::chrono::seconds limit = std::chrono::seconds(20))
        : thread_([this, &loop, limit] {
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return stop_; })) {
                  fired_ = true;
                  loop.postQuit(99);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
        EXPECT_FALSE(fired_) << "a modal run hung";
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

struct WindowTest : ::testing::Test {
    platform::VirtualClock clock;
    platform::MessageLoop loop{clock};
    HeadlessWindowBackend backend{loop};
    WindowSystem system{backend};
    std::string packBytes = BuildPack({
        {"index.html", kMainPage},
        {"css/main.css", "body { color: red }"},
        {"login.html", kDialogPage},
        {"msg.html", kDialogPage},
        {"about.html", kDialogPage},
        {"titlemenu.html", kMenuPage},
    });
    CXMLDocument pack = CXMLDocument::FromBytes(Bytes(packBytes));
    TestWindow main{system, &pack, "tvlMain"};

    void SetUp() override {
        ASSERT_TRUE(main.Create(0, Rect{100, 100, 1050, 700}));
        main.native()->show();  // dialogs centre on a shown owner
    }

    const HeadlessWindowBackend::WindowRecord& rec(const TestWindow& w) const {
        return *backend.record(w.madeAs);
    }
    // Dispatches what is due now, without waiting.
    void Pump() {
        platform::Message msg;
        while (loop.peekMessage(msg)) {
            if (msg.id == platform::kWmQuit) {
                quitSeen = true;
                quitCode = static_cast<int>(msg.wParam);
                continue;
            }
            loop.dispatch(msg);
        }
    }
    // RunModal while another thread moves the virtual clock on once the loop waits, so a timer
    // the child set when it was made fires inside the run.
    ModalResult RunModalWithTick(Window& owner, Window& child, const Rect& rect) {
        std::thread ticker([this] {
            clock.waitForBlocked(1);
            clock.advance(std::chrono::milliseconds(10));
        });
        const ModalResult result = RunModal(owner, child, rect);
        ticker.join();
        return result;
    }
    bool quitSeen = false;
    int quitCode = -1;
};

}  // namespace tvl::ui::testing
