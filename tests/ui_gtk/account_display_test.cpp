// The account windows through the real renderer under a private X server, against the service
// simulator (the billing tests' seed): keys typed through XTest reach the values through the
// fields' filters, Tab walks the fields in visual order, Enter submits, Escape closes; a
// screenshot of each window and state. GDK_SCALE=2 runs the same on a screen twice as large.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <json/json.h>
#include <optional>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/worker.h"
#include "client/service/account.h"
#include "client/ui/gtk/gtk_backend.h"
#include "client/ui/windows/add_zzh_window.h"
#include "client/ui/windows/find_pwd_window.h"
#include "client/ui/windows/login_window.h"
#include "client/ui/windows/register_window.h"
#include "client/ui/windows/user_window.h"
#include "platform/codepage.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_gtk/display_support.h"
#include "tests/ui_gtk/private_display.h"

namespace tvl::ui::testing {
namespace {

using namespace std::chrono_literals;

// True when the page's focusable elements, in document (Tab) order, are also in reading order.
const char* const kFocusOrderIsVisual = R"JS(
    const all = [...document.querySelectorAll('input, a[href], button, [tabindex]')]
        .filter((e) => e.getClientRects().length > 0 && !e.closest('.caption'));
    const boxes = all.map((e) => e.getBoundingClientRect());
    for (let i = 1; i < boxes.length; ++i) {
      const a = boxes[i - 1], b = boxes[i];
      if (b.top + 2 < a.top || (Math.abs(b.top - a.top) <= 2 && b.left < a.left)) return false;
    }
    return all.length > 3;)JS";

struct AccountDisplay : ::testing::Test {
    static inline platform::MessageLoop* loop = nullptr;
    static inline GtkWindowBackend* backend = nullptr;
    static inline WindowSystem* system = nullptr;

    test::TempDir dir;
    std::unique_ptr<test::SimulatorProcess> sim;
    std::optional<test::ScopedEndpoints> endpoints;
    std::unique_ptr<core::ClientContext> ctx;
    service::WorkerEnv env;  // the simulator's hosts
    const CXMLDocument pack{std::filesystem::path(TVL_UI_PACK_FILE)};

    void SetUp() override {
        platform::SetAnsiCodeset("UTF-8");
        sim =
            std::make_unique<test::SimulatorProcess>(TAVRINSIM_PATH, dir.path(), BILLING_SEED_PATH);
        ASSERT_TRUE(sim->ready());
        endpoints.emplace(sim->endpointsFile());
        env = service::DefaultWorkerEnv();
        ctx = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir.path(), dir.path()});
        ASSERT_TRUE(pack.isOpen());
    }
    void TearDown() override {
        // The simulator goes first: a request a test left hanging on a slowed host then fails
        // at once instead of at the client's time-out.
        sim.reset();
        EXPECT_TRUE(core::WaitForWorkers(30s));
        ctx.reset();
        endpoints.reset();
    }

    void LogIn(const char* mobile, const char* password) {
        ctx->userName = mobile;
        ctx->password = password;
        ASSERT_TRUE(service::Login(*ctx, env).ok);
    }
    void Slow(const char* host, int ms) {
        Json::Value f;
        f["host"] = host;
        f["delayMs"] = ms;
        sim->adminPost("/admin/faults", f);
    }

    // Shows `w` centred on the screen and waits for its page and pictures.
    WebKitRenderer* Show(Window& w, Point size) {
        const Rect r{(1280 - size.x) / 2, (800 - size.y) / 2, (1280 + size.x) / 2,
                     (800 + size.y) / 2};
        EXPECT_TRUE(w.Create(0, r));
        w.native()->show();
        w.native()->focus();
        WebKitRenderer* renderer = backend->rendererOf(w.id());
        EXPECT_NE(renderer, nullptr);
        EXPECT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
        EXPECT_TRUE(WaitFor([&] { return Eval(*renderer, kPicturesDecoded) != "-1"; }, 20))
            << Eval(*renderer,
                    "return window.tvlPictures.filter((i) => !(i.complete && i.naturalWidth > "
                    "0)).map((i) => i.src).join(' ');");
        return renderer;
    }
    static Element Id(const Window& w, std::string_view id) { return w.view()->findById(id); }
    static std::string FocusId(const Window& w) { return w.view()->focus().attributeOr("id", ""); }
    // A click at the middle of the element with `id`, where the page has laid it out.
    void ClickOn(Window& w, WebKitRenderer& renderer, const Element& e) {
        const std::string id = e.attributeOr("id", "");
        const std::string box = Eval(renderer, "const b = document.getElementById('" + id +
                                                   "').getBoundingClientRect(); return "
                                                   "[b.left, b.top, b.right, b.bottom].join(' ');");
        double left = 0, top = 0, right = 0, bottom = 0;
        const char* numbers = box.c_str() + (box.starts_with('"') ? 1 : 0);  // a JSON text
        ASSERT_EQ(std::sscanf(numbers, "%lf %lf %lf %lf", &left, &top, &right, &bottom), 4)
            << id << ": " << box;
        Eval(renderer,
             "window.tvlClicked = false; addEventListener('click', () => { window.tvlClicked = "
             "true; }, {capture: true, once: true}); return 0;");
        const Rect r = w.native()->rect();
        ASSERT_TRUE(ClickAtMiddle({r.left, r.top},
                                  Rect{static_cast<int>(left), static_cast<int>(top),
                                       static_cast<int>(right), static_cast<int>(bottom)}));
        if (!e.isFormControl()) {
            return;
        }
        // Keys typed next go to it, once the click has reached the page: WebKit queues pointer
        // and key events apart, so a key sent at once can overtake the click.
        ASSERT_TRUE(WaitFor([&] {
            return Eval(renderer, "return window.tvlClicked;") == "true" && FocusId(w) == id &&
                   Eval(renderer, "return document.activeElement.id;") == "\"" + id + "\"";
        })) << id;
    }
    static void TypeKeys(const std::string& text) {
        ASSERT_TRUE(Xdo({"type", "--delay", "15", text}));
    }
    static void Press(const char* key) { ASSERT_TRUE(Xdo({"key", key})); }
    static void Shot(WebKitRenderer& renderer, const std::string& name) {
        ASSERT_TRUE(MovePointer(1, 1));  // no hover in the picture
        Screenshot(renderer, name + Suffix());
    }
};

TEST_F(AccountDisplay, LogInByKeysThroughTheFiltersAndEnterThenEscapeCloses) {
    CLoginWindow login(*system, {ctx.get(), &env}, &pack);
    WebKitRenderer* r = Show(login, {670, 500});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(FocusId(login), "name");
    EXPECT_EQ(Eval(*r, "return document.activeElement.id;"), "\"name\"");  // on the page too
    Shot(*r, "login");
    ClickOn(login, *r, Id(login, "name"));
    TypeKeys("13a800138000");  // the letter is dropped by the filter
    ASSERT_TRUE(WaitFor([&] { return Id(login, "name").value() == "13800138000"; }))
        << Id(login, "name").value();
    Press("Tab");
    ASSERT_TRUE(WaitFor([&] { return FocusId(login) == "password"; })) << FocusId(login);
    TypeKeys("buyer-pw");
    ASSERT_TRUE(WaitFor([&] { return Id(login, "password").value() == "buyer-pw"; }));
    Shot(*r, "login_filled");
    Slow("account", 15000);
    Press("Return");
    ASSERT_TRUE(
        WaitFor([&] { return Id(login, "page-other").attributeOr("class", "") == "show"; }));
    // No screenshot of the overlay: its spinner keeps the screen from settling.
    EXPECT_TRUE(login.busy());
    login.Destroy();  // before the answer: it finds no window

    CLoginWindow again(*system, {ctx.get(), &env}, &pack);
    WebKitRenderer* r2 = Show(again, {670, 500});
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(Id(again, "name").value(), "13800138000");  // the account of the last try
    EXPECT_EQ(FocusId(again), "login");
    ClickOn(again, *r2, Id(again, "password"));
    Press("Escape");
    ASSERT_TRUE(WaitFor([&] { return !again.isAlive(); }));
}

TEST_F(AccountDisplay, RegistrationCountsDownAndTabFollowsTheFields) {
    CRegisterWindow reg(*system, {ctx.get(), &env}, &pack);
    WebKitRenderer* r = Show(reg, {670, 500});
    ASSERT_NE(r, nullptr);
    Shot(*r, "register");
    // Two focus moves of the page within one round trip (two quick Tabs; a click delivered
    // after the key that follows it): once the engine has the second, the page keeps it, and
    // the engine's echo of the first does not start the focus swinging between the two.
    Eval(*r,
         "window.tvlFocusMoves = 0;"
         "document.addEventListener('focusin', () => ++window.tvlFocusMoves, true);"
         "document.getElementById('password').focus(); document.getElementById('code').focus();"
         "return 0;");
    ASSERT_TRUE(WaitFor([&] { return FocusId(reg) == "code"; })) << FocusId(reg);
    for (int frame = 0; frame < 3; ++frame) {
        SettlePaint(*r);
    }
    EXPECT_EQ(Eval(*r, "return document.activeElement.id + ' ' + window.tvlFocusMoves;"),
              "\"code 2\"");
    EXPECT_EQ(FocusId(reg), "code");
    ClickOn(reg, *r, Id(reg, "name"));
    Press("Tab");
    ASSERT_TRUE(WaitFor([&] { return FocusId(reg) == "password"; })) << FocusId(reg);
    // The page's sequential focus order (document order of what can take the focus) is the
    // visual order: top to bottom, then left to right.
    EXPECT_EQ(Eval(*r, kFocusOrderIsVisual), "true");
    ClickOn(reg, *r, Id(reg, "name"));
    TypeKeys("15800158000");
    ASSERT_TRUE(WaitFor([&] { return Id(reg, "name").value() == "15800158000"; }));
    ClickOn(reg, *r, Id(reg, "yanzhengma"));
    ASSERT_TRUE(WaitFor([&] { return Id(reg, "yanzhengma").text().rfind("重新获取(", 0) == 0; }));
    ASSERT_TRUE(WaitFor([&] { return !ctx->verifyId.get().empty(); }));
    EXPECT_TRUE(Id(reg, "yanzhengma").isDisabled());
    Shot(*r, "register_countdown");
    ClickOn(reg, *r, Id(reg, "close"));
    ASSERT_TRUE(WaitFor([&] { return !reg.isAlive(); }));
}

TEST_F(AccountDisplay, ResetWindow) {
    CFindPwdWindow reset(*system, {ctx.get(), &env}, &pack);
    WebKitRenderer* r = Show(reset, {670, 500});
    ASSERT_NE(r, nullptr);
    ClickOn(reset, *r, Id(reset, "code"));
    TypeKeys("12x3456789");  // digits only, six at most
    ASSERT_TRUE(WaitFor([&] { return Id(reset, "code").value() == "123456"; }))
        << Id(reset, "code").value();
    Shot(*r, "findpwd");
    Press("Escape");
    ASSERT_TRUE(WaitFor([&] { return !reset.isAlive(); }));
}

TEST_F(AccountDisplay, PersonalCenterTabsAndStates) {
    LogIn("13700137000", "main-pw");
    CUserWindow user(*system, {ctx.get(), &env}, &pack);
    WebKitRenderer* r = Show(user, CUserWindow::kSize);
    ASSERT_NE(r, nullptr);
    auto hasOffers = [&] {
        bool found = false;
        VisitElements(Id(user, "packages"), [&](const Element& e) {
            found = found || e.attributeOr("name", "") == "goumaitaocan";
        });
        return found;
    };
    ASSERT_TRUE(WaitFor([&] {
        return hasOffers() && !Id(user, "vipmsg").text().empty() &&
               !Id(user, "deposit").text().empty() &&
               Id(user, "zzh").attributeOr("style", "") == "display:block;";
    }));
    ASSERT_TRUE(WaitFor([&] { return Eval(*r, kPicturesDecoded) != "-1"; }, 20));
    Shot(*r, "person_buy");
    ClickOn(user, *r, Id(user, "pay"));
    ASSERT_TRUE(WaitFor([&] { return user.currentTab() == CUserWindow::kPayTab; }));
    ClickOn(user, *r, Id(user, "czsn"));
    TypeKeys("1234-5678");
    ASSERT_TRUE(WaitFor([&] { return Id(user, "czsn").value() == "12345678"; }));
    Shot(*r, "person_pay");
    ClickOn(user, *r, Id(user, "pwd"));
    ASSERT_TRUE(WaitFor([&] { return user.currentTab() == CUserWindow::kPasswordTab; }));
    Shot(*r, "person_pwd");
    ClickOn(user, *r, Id(user, "zzh"));
    ASSERT_TRUE(WaitFor([&] { return user.currentTab() == CUserWindow::kShareTab; }));
    Shot(*r, "person_zzh");
    // The waiting layer while a recharge runs; the window goes before the answer comes.
    ClickOn(user, *r, Id(user, "pay"));
    ASSERT_TRUE(WaitFor([&] { return user.currentTab() == CUserWindow::kPayTab; }));
    Slow("account", 15000);
    ClickOn(user, *r, Id(user, "czsn"));
    TypeKeys("123456");  // 14 digits in all
    Press("Return");
    ASSERT_TRUE(WaitFor([&] { return user.busy(); }));
    EXPECT_EQ(Id(user, "mengceng").attributeOr("class", ""), "mengceng show");
    user.Destroy();
}

TEST_F(AccountDisplay, AddSubAccountDialog) {
    LogIn("13700137000", "main-pw");
    CAddZzhWindow add(*system, {ctx.get(), &env}, &pack);
    WebKitRenderer* r = Show(add, CAddZzhWindow::kSize);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(FocusId(add), "phonenum");
    EXPECT_TRUE(Id(add, "addzzh").isDisabled());
    Shot(*r, "addzzh");
    ClickOn(add, *r, Id(add, "phonenum"));
    TypeKeys("13600136000");
    ASSERT_TRUE(WaitFor([&] { return Id(add, "phonenum").value() == "13600136000"; }));
    Press("Return");  // the code button beside the field
    ASSERT_TRUE(WaitFor([&] { return Id(add, "addzzhinfo").text() == "验证码已发送成功"; }));
    EXPECT_FALSE(Id(add, "addzzh").isDisabled());
    Shot(*r, "addzzh_code_sent");
    Press("Escape");
    ASSERT_TRUE(WaitFor([&] { return !add.isAlive(); }));
}

}  // namespace
}  // namespace tvl::ui::testing

int main(int argc, char** argv) {
    using namespace tvl::ui::testing;
    return RunOnPrivateDisplay(argc, argv, Scale() == 2 ? "2560x1600x24" : "1280x800x24", [] {
        tvl::platform::MessageLoop loop;
        tvl::ui::GtkWindowBackend backend(loop);
        tvl::ui::WindowSystem system(backend);
        AccountDisplay::loop = &loop;
        AccountDisplay::backend = &backend;
        AccountDisplay::system = &system;
        return RUN_ALL_TESTS();
    });
}
