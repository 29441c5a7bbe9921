// The client's windows over a plain test owner, on the headless back end and a virtual clock,
// with the shipped UI pack. A test acts as the user from inside the modal run: `whileRunning`
// hands it the child once the run's loop turns.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/ui/framework/headless_host.h"
#include "client/ui/framework/page_input.h"
#include "client/ui/framework/window.h"
#include "platform/codepage.h"
#include "tests/ui_framework/window_fixture.h"  // Watchdog

namespace tvl::ui::testing {

inline constexpr std::uint32_t kStepMessage = platform::kWmUser + 0x1F0;

struct Step : platform::MessagePayload {
    std::function<void(Window&)> run;
};

// The opener: records the messages the windows post to it and runs test steps on the child
// that runs over it.
class TestOwner : public Window {
public:
    // A main window by default; a display test sharing one loop across tests takes another
    // class, as a main window's end posts quit.
    TestOwner(WindowSystem& system, const CXMLDocument* pack,
              std::string_view className = "tvlMain")
        : Window(system, *FindWindowClass(className), nullptr, pack) {}

    struct Posted {
        std::uint32_t id;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool enabled;    // the owner was enabled when it arrived
        bool childGone;  // no modal child ran over it any more
    };
    std::vector<Posted> posted;

    // Runs `step` on the innermost child of the runs over this window once the loop dispatches
    // it.
    void whileRunning(std::function<void(Window&)> step) const {
        auto payload = std::make_unique<Step>();
        payload->run = std::move(step);
        platform::PostMessage(id(), kStepMessage, 0, 0, std::move(payload));
    }

protected:
    std::intptr_t OnMessage(platform::Message& msg) override {
        if (msg.id == kStepMessage) {
            auto* step = dynamic_cast<Step*>(msg.payload.get());
            Window* child = system().modalChildOf(*this);
            while (child != nullptr && system().modalChildOf(*child) != nullptr) {
                child = system().modalChildOf(*child);
            }
            EXPECT_NE(child, nullptr) << "no child runs over the owner";
            if (step != nullptr && child != nullptr) {
                step->run(*child);
            }
            return 0;
        }
        posted.push_back(
            {msg.id, msg.wParam, msg.lParam, isEnabled(), system().modalChildOf(*this) == nullptr});
        return 0;
    }
};

// The page elements with `id`, in document order (the kick buttons share theirs).
inline std::vector<Element> ElementsWithId(const Window& window, std::string_view id) {
    std::vector<Element> found;
    if (window.view() != nullptr) {
        VisitElements(window.view()->root(), [&](const Element& e) {
            if (e.attributeOr("id", "") == id) {
                found.push_back(e);
            }
        });
    }
    return found;
}

// A mouse click on `element`, as the renderer posts it.
inline void PostClick(const Window& window, const Element& element) {
    auto input = std::make_unique<PageInput>();
    input->kind = PageInput::Kind::Click;
    input->serial = element.serial();
    PostPageInput(window.id(), std::move(input));
}

inline void PostKey(const Window& window, std::uint32_t keyCode) {
    auto input = std::make_unique<PageInput>();
    input->kind = PageInput::Kind::Key;
    input->keyType = kKeyDown;
    input->keyCode = keyCode;
    PostPageInput(window.id(), std::move(input));
}

struct WindowsTest : ::testing::Test {
    platform::VirtualClock clock;
    platform::MessageLoop loop{clock};
    HeadlessWindowBackend backend{loop};
    WindowSystem system{backend};
    CXMLDocument pack{std::filesystem::path(TVL_UI_PACK_FILE)};
    TestOwner owner{system, &pack};

    void SetUp() override {
        ASSERT_TRUE(pack.isOpen()) << TVL_UI_PACK_FILE;
        platform::SetAnsiCodeset("GBK");  // the texts go through the conversion
        ASSERT_TRUE(owner.Create(0, Rect{100, 100, 1100, 802}));
        owner.native()->show();
    }
    void TearDown() override { platform::SetAnsiCodeset(""); }
};

}  // namespace tvl::ui::testing
