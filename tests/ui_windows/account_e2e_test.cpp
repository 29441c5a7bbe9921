// The account windows end to end against the service simulator (tavrinsim, seeded from the
// billing tests' seed), through the real workers: log-in, registration and reset with SMS codes,
// the countdowns on the loop's virtual clock, purchases, recharges, the password change, shared
// sub-accounts, the busy guards, windows opened and closed while answers are slow, and the
// debug log of these flows.
#include <gtest/gtest.h>

#include <json/json.h>
#include <optional>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/frontend/result_texts.h"
#include "client/service/account.h"
#include "client/service/service_call.h"
#include "client/ui/windows/add_zzh_window.h"
#include "client/ui/windows/find_pwd_window.h"
#include "client/ui/windows/login_chain.h"
#include "client/ui/windows/login_window.h"
#include "client/ui/windows/register_window.h"
#include "client/ui/windows/user_window.h"
#include "tests/support/simulator_process.h"
#include "tests/ui_windows/account_fixture.h"

namespace tvl::ui::testing {
namespace {

using namespace std::chrono_literals;
using namespace frontend;

constexpr Rect kChainRect{0, 0, 670, 500};
constexpr Rect kUserRect{0, 0, 924, 619};
// These numbers and the passwords used with them have to agree with the seed the simulator loads.
// kNew must stay out of that seed, because registration needs a free number and the failed reset
// needs an unknown one.
constexpr const char* kBuyer = "13800138000";  // balance 50, no package
constexpr const char* kMain = "13700137000";   // sharing package, no sub-account
constexpr const char* kChild = "13600136000";
constexpr const char* kSub = "13100131000";  // sub-account of 13200132000
constexpr const char* kNew = "15800158000";  // not registered

// A file that does not exist yet reads as an empty string, so a search for a missing entry also
// holds before the first save.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts a real simulator process behind the account windows. Two clocks are in play: the loop's
// clock drives the windows' timers, while envClock is the one the workers see, so a test moves a
// countdown and a worker's pause independently. The admin helpers look at the simulator's side,
// which lets a test compare what a window shows with what the server received.
struct SimAccountTest : AccountTest {
    std::unique_ptr<test::SimulatorProcess> sim;
    std::optional<test::ScopedEndpoints> endpoints;
    // Dates the requests and times the order's one-second pause; starts at the real time.
    platform::VirtualClock envClock{static_cast<std::int64_t>(std::time(nullptr))};
    std::filesystem::path logFile;

    void SetUp() override {
        AccountTest::SetUp();
        // The simulator reads its forms as UTF-8 (offer names go back in the pay request).
        platform::SetAnsiCodeset("UTF-8");
        sim =
            std::make_unique<test::SimulatorProcess>(TAVRINSIM_PATH, dir.path(), BILLING_SEED_PATH);
        ASSERT_TRUE(sim->ready());
        // The order matters: the endpoints file comes from a simulator that is ready, and the
        // worker environment is built only after the endpoints are in force, so that it picks up
        // the simulator's hosts. Its clock is replaced last, since assigning env would overwrite
        // an earlier setting.
        endpoints.emplace(sim->endpointsFile());
        env = service::DefaultWorkerEnv();
        env.clock = &envClock;
        logFile = dir.path() / "debug.log";
        ::setenv("TAVRINNET_LOG_FILE", logFile.c_str(), 1);
    }
    void TearDown() override {
        // The base fixture goes first, while the simulator still runs and the endpoints still lead
        // to it. The endpoints are put back only after the process has gone.
        AccountTest::TearDown();
        ::unsetenv("TAVRINNET_LOG_FILE");
        sim.reset();
        endpoints.reset();
    }

    // Logs in by a direct service call, without a window or the step queue, for tests whose
    // subject starts after the log-in. A refusal is recorded as a failure with the server's text.
    void LogIn(const std::string& mobile, const std::string& password) {
        ctx->userName = mobile;
        ctx->password = password;
        const service::CallResult r = service::Login(*ctx, env);
        ASSERT_TRUE(r.ok) << r.text;
    }
    // Counts requests by prefix: rfind with position 0 matches only at the start of the target, so
    // a path followed by a query string counts as well. Tests use it to prove that a repeated
    // click sent nothing more.
    int Received(const std::string& path) const {
        int n = 0;
        const Json::Value log = sim->adminGet("/admin/requests");
        for (const Json::Value& r : log["requests"]) {
            n += r["target"].asString().rfind(path, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    std::string SmsCode(const std::string& mobile) const {
        return sim->adminGet("/admin/sms?mobile=" + mobile)["code"].asString();
    }
    // The status check makes sure the simulator took the fault; otherwise a test could go on
    // against a host that behaves normally.
    void Fault(const Json::Value& fault) const {
        int status = 0;
        sim->adminPost("/admin/faults", fault, &status);
        EXPECT_EQ(status, 200);
    }
    // Waits for `pred` on the innermost window (tried again on every turn).
    static DrivenOwner::StepFn Until(std::function<bool(Window&)> pred) { return pred; }
    // A step: the order worker's pause before its refresh passes.
    DrivenOwner::StepFn PauseOver() {
        // The step answers false, and so is tried again, until a worker is blocked on envClock.
        // Moving the clock earlier would let the worker begin its pause after the jump and wait
        // for a second that no later step supplies.
        return [this](Window&) {
            if (envClock.blockedCount() == 0) {
                return false;
            }
            envClock.advance(1s);
            return true;
        };
    }
    // Looks through the messages posted to the main window so far. A message still on its way is
    // not found, so callers that may be early wrap this in iterateUntil.
    bool MainHeard(std::uint32_t message, std::uintptr_t flag) const {
        for (const auto& p : main.posted) {
            if (p.id == message && p.wParam == flag) {
                return true;
            }
        }
        return false;
    }
};

// ---- log-in ----

TEST_F(SimAccountTest, LogInShowsTheNoticeBeforeSavingTheFiveValues) {
    Watchdog watchdog(loop);
    Json::Value notice;
    notice["mobile"] = kBuyer;
    notice["message"] = "欢迎使用热点服务";
    sim->adminPost("/admin/login-notice", notice);
    std::string iniAtNotice;
    main.then(On("tvlLogin",
                 [](Window& w) {
                     Type(w, "name", kBuyer);
                     Type(w, "password", "buyer-pw");
                     Click(w, "login");
                 }))
        .then(On("tvlLogin",
                 [](Window& w) {
                     // The previous step's click has started the log-in by now: this page is up
                     // only while the request runs, and a refused log-in hides it again.
                     EXPECT_EQ(ById(w, "page-other").attributeOr("class", ""), "show");
                     EXPECT_TRUE(dynamic_cast<CLoginWindow&>(w).busy());
                 }))
        .then([&](Window& top) {
            if (!Is(top, "tvlMsg")) {
                return false;
            }
            // The file is read while the notice is still open, and the box is accepted only
            // afterwards. Reading it after the acceptance could not tell whether the save came
            // before or after the notice.
            iniAtNotice = ReadText(ctx->iniPath);
            return AcceptBox()(top);
        });
    main.go();
    EXPECT_EQ(RunLoginChain(main, client(), &pack), LoginChainEnd::Ended);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "欢迎使用热点服务");
    EXPECT_EQ(iniAtNotice.find("session="), std::string::npos) << "saved before the notice";
    const std::string ini = ReadText(ctx->iniPath);
    const core::LoginState login = ctx->login();
    EXPECT_FALSE(login.session.empty());
    // Four of the five values are compared in full, the password in its encrypted form. The
    // session is checked by its key alone, and the plain password must not occur anywhere in the
    // file.
    for (const std::string& line :
         {std::string("username=") + kBuyer, "sid=" + login.sid, "uid=" + std::to_string(login.uid),
          "password=" + core::EncryptPassword("buyer-pw")}) {
        EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
    }
    EXPECT_NE(ini.find("session="), std::string::npos);
    EXPECT_EQ(ini.find("buyer-pw"), std::string::npos);
    // The debug log names actions and flags, never a password, its saved form or the session.
    const std::string log = ReadText(logFile);
    EXPECT_NE(log.find("CLoginWindow: log-in result 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("buyer-pw"), std::string::npos);
    EXPECT_EQ(log.find(core::EncryptPassword("buyer-pw")), std::string::npos);
    EXPECT_EQ(log.find(login.sid), std::string::npos);
}

TEST_F(SimAccountTest, AWrongPasswordOrAHostDownKeepsTheWindowAndTheFields) {
    Watchdog watchdog(loop);
    std::string name, password;
    main.then(On("tvlLogin",
                 [](Window& w) {
                     Type(w, "name", kBuyer);
                     Type(w, "password", "wrong-pw");
                     Click(w, "login");
                 }))
        .then(AcceptBox())
        .then(On("tvlLogin",
                 [&](Window& w) {
                     EXPECT_EQ(ById(w, "page-other").attributeOr("class", ""), "hide");
                     // The host goes down only after the first refusal has been accepted, so the
                     // two attempts fail for different reasons: the first is answered with a wrong
                     // password, the second finds no connection. The second click types nothing
                     // again, so it depends on the fields having survived the first failure.
                     Fault([] {
                         Json::Value f;
                         f["host"] = "account";
                         f["down"] = true;
                         return f;
                     }());
                     Click(w, "login");
                 }))
        .then(AcceptBox())
        .then(On("tvlLogin", [&](Window& w) {
            // The values are copied out before the close is posted, because they are compared only
            // after the chain has returned and its window has closed.
            name = ById(w, "name").value();
            password = ById(w, "password").value();
            w.PostClose(0, 0);
        }));
    main.go();
    RunLoginChain(main, client(), &pack);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("用户名或密码错误"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("无法连接"), std::string::npos) << boxes[1];
    EXPECT_EQ(name, kBuyer);
    EXPECT_EQ(password, "wrong-pw");
    EXPECT_TRUE(ctx->login().session.empty());
}

TEST_F(SimAccountTest, ADoubleEnterStartsOneLogIn) {
    Watchdog watchdog(loop);
    main.then(On("tvlLogin", [](Window& w) {
        Type(w, "name", kBuyer);
        Type(w, "password", "buyer-pw");
        // Two Enters and a click in the same step are three attempts to start a log-in. The window
        // has to let the first one through and drop the others while it runs, which the request
        // count of 1 confirms on the server's side.
        EnterIn(w, "password");
        EnterIn(w, "password");
        Click(w, "login");
    }));
    main.go();
    EXPECT_EQ(RunLoginChain(main, client(), &pack), LoginChainEnd::Ended);
    EXPECT_EQ(Received("/v2/api/user/login"), 1);
    EXPECT_FALSE(ctx->login().session.empty());
}

// ---- registration and reset ----

TEST_F(SimAccountTest, RegistrationWithTheSmsCodeLogsTheNewAccountInForTheMainWindow) {
    Watchdog watchdog(loop);
    main.then(On("tvlLogin", [](Window& w) { Click(w, "register"); }))
        .then(On("tvlRegister",
                 [](Window& w) {
                     Type(w, "name", kNew);
                     Click(w, "yanzhengma");
                 }))
        .then(Until([&](Window&) { return !ctx->verifyId.get().empty(); }))
        .then(On("tvlRegister", [&](Window& w) {
            // The step before this one waited for a verify id in the context, which shows that the
            // code request has been answered. Asking the simulator for the code any earlier could
            // find none for this number.
            Type(w, "password", "fresh-pw");
            Type(w, "code", SmsCode(kNew));
            EnterIn(w, "code");
        }));
    main.go();
    EXPECT_EQ(RunLoginChain(main, client(), &pack), LoginChainEnd::Ended);
    EXPECT_TRUE(boxes.empty());
    // The chain can return before the new account's log-in result reaches the main window, so the
    // loop is turned until the message arrives. The checks on the context below rely on that
    // log-in being over.
    ASSERT_TRUE(backend.iterateUntil([&] { return MainHeard(core::UM_LOGIN_RESULT, 1); }));
    EXPECT_EQ(ctx->userName.get(), kNew);
    EXPECT_FALSE(ctx->login().session.empty());
}

TEST_F(SimAccountTest, AResetPasswordLogsInAndWorksInTheLogInWindow) {
    Watchdog watchdog(loop);
    main.then(On("tvlLogin", [](Window& w) { Click(w, "findpwd"); }))
        .then(On("tvlFindPwd",
                 [](Window& w) {
                     Type(w, "name", kBuyer);
                     Click(w, "yanzhengma");
                 }))
        .then(Until([&](Window&) { return !ctx->verifyId.get().empty(); }))
        .then(On("tvlFindPwd", [&](Window& w) {
            Type(w, "code", SmsCode(kBuyer));
            Type(w, "password", "reset-pw1");
            Type(w, "pwd", "reset-pw1");
            Click(w, "findpwd");
            Click(w, "findpwd");  // ignored: the reset runs
        }));
    main.go();
    RunLoginChain(main, client(), &pack);
    EXPECT_EQ(Received("/v2/api/user/reset"), 1);
    ASSERT_TRUE(backend.iterateUntil([&] { return MainHeard(core::UM_LOGIN_RESULT, 1); }));
    // The new password in the log-in window.
    ctx->setLogin({});
    // The login has just been emptied, so the session checked at the end can only come from this
    // second log-in with the new password. The name is not typed here: the window must offer the
    // number that was reset.
    main.then(On("tvlLogin", [](Window& w) {
        EXPECT_EQ(ById(w, "name").value(), kBuyer);
        Type(w, "password", "reset-pw1");
        Click(w, "login");
    }));
    main.go();
    RunLoginChain(main, client(), &pack);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(ctx->login().session.empty());
}

// ---- countdowns on the loop's clock ----

TEST_F(SimAccountTest, CountdownsRunOnTheClockAndAFailureResetsThemAtOnce) {
    LogIn(kMain, "main-pw");
    // One row per window with a countdown: the window's class, the id of its number field, the
    // number to type, and the id of the button that shows the remaining seconds.
    struct Case {
        const char* window;
        const char* mobileId;
        const char* mobile;
        const char* button;
    };
    // The dialog first: the reset's code request puts that account's uid in the context.
    const Case cases[] = {{"tvlAddZzh", "phonenum", kChild, "getcode"},
                          {"tvlRegister", "name", kNew, "yanzhengma"},
                          {"tvlFindPwd", "name", kBuyer, "yanzhengma"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        Watchdog watchdog(loop, 60s);
        std::unique_ptr<Window> w;
        if (std::string_view(c.window) == "tvlRegister") {
            w = std::make_unique<CRegisterWindow>(system, client(), &pack);
        } else if (std::string_view(c.window) == "tvlFindPwd") {
            w = std::make_unique<CFindPwdWindow>(system, client(), &pack);
        } else {
            w = std::make_unique<CAddZzhWindow>(system, client(), &pack);
        }
        std::vector<std::string> shown;
        auto text = [&c](Window& top) { return ById(top, c.button).text(); };
        // The wanted text is copied into the step, because the parameter is gone by the time the
        // step runs. The text lambda is held by reference and lives until RunModal has returned,
        // so steps must not be kept beyond one pass of the loop.
        auto expectText = [&](std::string want) {
            return Until([&, want](Window& top) { return text(top) == want; });
        };
        main.then(On(c.window, [&](Window& top) {
            Type(top, c.mobileId, c.mobile);
            Click(top, c.button);
        }));
        main.then(Until([&](Window& top) { return text(top) == "重新获取(59)"; }))
            .then([&](Window& top) {
                EXPECT_TRUE(ById(top, c.button).isDisabled());
                return true;
            });
        // 58 ... 30 one second at a time, then a jump of 29 s shows 29 at once.
        for (int s = 58; s >= 30; --s) {
            // Moving the clock and checking the label are separate steps. The label changes when
            // the loop handles the timer, so the check is repeated over later turns, whereas a
            // repeated advance would let extra seconds pass.
            main.then([&](Window&) {
                clock.advance(1s);
                return true;
            });
            main.then(expectText("重新获取(" + std::to_string(s) + ")"));
        }
        main.then([&](Window&) {
            // The label shows 59 minus the seconds since the click. The loop above made 29
            // advances and ended at 30; this one makes it 29, and the jump of 29 s below brings it
            // to zero, where the button gets its first text back.
            clock.advance(1s);
            return true;
        });
        main.then(expectText("重新获取(29)"));
        main.then([&](Window&) {
            clock.advance(29s);  // 59 s after the click
            return true;
        });
        main.then(expectText("点击获取")).then([&](Window& top) {
            EXPECT_FALSE(ById(top, c.button).isDisabled());
            top.PostClose(0, 0);
            return true;
        });
        main.go();
        RunModal(main, *w,
                 std::string_view(c.window) == "tvlAddZzh" ? Rect{0, 0, 490, 330} : kChainRect);
        EXPECT_TRUE(main.done());
        // A due time of max means that no timer is pending. The window object still exists at this
        // point, so the timer must have gone with the end of the countdown or the close, without
        // help from the destructor.
        EXPECT_EQ(loop.nextTimerDue(), platform::Clock::TimePoint::max()) << "a timer outlived";
    }
    // A failed code request (the reset of a number nobody registered) resets at once.
    Watchdog watchdog(loop);
    CFindPwdWindow reset(system, client(), &pack);
    std::string after;
    bool enabled = false;
    main.then(On("tvlFindPwd",
                 [](Window& w) {
                     Type(w, "name", kNew);
                     Click(w, "yanzhengma");
                 }))
        .then(AcceptBox())
        .then(On("tvlFindPwd", [&](Window& w) {
            // Nothing advances the clock in this part, so the button can only have been restored
            // by the failed answer and not by a countdown that ran out.
            after = ById(w, "yanzhengma").text();
            enabled = !ById(w, "yanzhengma").isDisabled();
            w.PostClose(0, 0);
        }));
    main.go();
    RunModal(main, reset, kChainRect);
    EXPECT_EQ(after, "点击获取");
    EXPECT_TRUE(enabled);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("未注册"), std::string::npos) << boxes.back();
}

// ---- the personal center ----

TEST_F(SimAccountTest, APurchaseConfirmedShowsTheBalanceAndPackageAndADeclinedOneLeavesItUnpaid) {
    LogIn(kBuyer, "buyer-pw");
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        Watchdog watchdog(loop);
        // Both passes share the fixture, so the boxes of the declined purchase are dropped here.
        // The simulator's orders are kept on purpose and are counted across the passes.
        boxes.clear();
        CUserWindow user(system, client(), &pack);
        std::string question, layer;
        // Finds the first element whose id begins with "product_id=101&". The trailing ampersand
        // belongs to the match: without it an id such as "product_id=1010&" would fit too. Before
        // the offers have loaded the result is an empty element, which tests as false and keeps
        // the waiting step going.
        auto offer101 = [](Window& w) {
            Element found;
            VisitElements(ById(w, "packages"), [&](const Element& e) {
                if (!found && e.attributeOr("id", "").rfind("product_id=101&", 0) == 0) {
                    found = e;
                }
            });
            return found;
        };
        main.then(Until([&](Window& w) { return Is(w, "tvlUser") && offer101(w); }))
            .then([&](Window& w) {
                PostClick(w, offer101(w));
                return true;
            })
            .then(On("tvlMsg", [&](Window& box) {
                // The question is answered here by hand and not through AcceptBox, so it is not
                // among the recorded boxes. That is why a confirmed purchase leaves exactly one
                // box, the success text, and a declined one leaves none.
                question = ById(box, "msg").text();
                EXPECT_EQ(ById(box, "okbtn").attributeOr("class", ""), "btn_ok btn_zhifu");
                Click(box, confirm ? "okbtn" : "closebtn");
            }));
        if (confirm) {
            // The success box has to be accepted first, then the order worker's pause is ended on
            // envClock, and only then can the refreshed package appear. Without the PauseOver step
            // the wait below would not be met, since that clock does not move by itself.
            main.then(AcceptBox()).then(PauseOver());
            main.then(Until([](Window& w) {
                return Is(w, "tvlUser") && ById(w, "viplogo").attributeOr("class", "") == "vip" &&
                       !ById(w, "vipmsg").text().empty();
            }));
        }
        main.then(On("tvlUser", [&](Window& w) {
            layer = ById(w, "mengceng").attributeOr("class", "");
            if (confirm) {
                // The buyer starts with 50 and the offer costs 20.00, which leaves 30.0.
                EXPECT_EQ(ById(w, "deposit").text(), "我的余额： 30.0");
                EXPECT_NE(ById(w, "viplogo").text().find("包月套餐"), std::string::npos);
            }
            w.PostClose(0, 0);
        }));
        main.go();
        RunModal(main, user, kUserRect);
        EXPECT_TRUE(main.done());
        EXPECT_NE(question.find("需要支付20.00"), std::string::npos) << question;
        EXPECT_EQ(layer, "mengceng hide");
        const Json::Value orders = sim->adminGet("/admin/state")["state"]["orders"];
        // Declining still leaves an order, only unpaid. The first pass therefore ends with one
        // order that is not done, and the second with two, of which the last is done.
        ASSERT_EQ(orders.size(), confirm ? 2u : 1u);
        EXPECT_EQ(orders[orders.size() - 1]["done"].asBool(), confirm);
        if (confirm) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], texts::kBought);
            // The main window heard the package too.
            EXPECT_TRUE(MainHeard(core::UM_SERVICES_RESULT, 1));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(SimAccountTest, RechargeClearsTheCodeAndAUsedCardIsRefusedAndADoubleClickDepositsOnce) {
    LogIn(kBuyer, "buyer-pw");
    Watchdog watchdog(loop);
    CUserWindow user(system, client(), &pack);
    std::string deposit, czsn;
    main.then(On("tvlUser",
                 [](Window& w) {
                     Click(w, "pay");
                     Type(w, "czsn", "12345678901234");
                     // The first click starts the recharge; the second click and the Enter arrive
                     // while it runs and must be dropped. Together with the used card tried later,
                     // the simulator should see two deposit requests, not four.
                     Click(w, "chongzhi");
                     Click(w, "chongzhi");  // busy: ignored
                     EnterIn(w, "czsn");
                 }))
        .then(AcceptBox())
        .then(On("tvlUser",
                 [&](Window& w) {
                     deposit = ById(w, "deposit").text();
                     czsn = ById(w, "czsn").value();
                     // The code is typed again because success has emptied the field. The same
                     // card now reaches the server a second time and is refused there as used.
                     Type(w, "czsn", "12345678901234");
                     Click(w, "chongzhi");
                 }))
        .then(AcceptBox())
        .then(On("tvlUser", [](Window& w) { w.PostClose(0, 0); }));
    main.go();
    RunModal(main, user, kUserRect);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], texts::kRecharged);
    EXPECT_EQ(deposit, "我的余额： 100.0");
    EXPECT_EQ(czsn, "");
    EXPECT_NE(boxes[1].find("已使用"), std::string::npos) << boxes[1];
    EXPECT_EQ(Received("/v2/api/payment/deposit"), 2);
}

TEST_F(SimAccountTest, APasswordChangeIsSaved) {
    LogIn(kBuyer, "buyer-pw");
    Watchdog watchdog(loop);
    CUserWindow user(system, client(), &pack);
    main.then(On("tvlUser",
                 [](Window& w) {
                     Click(w, "pwd");
                     Type(w, "chpwd", "buyer-pw");
                     Type(w, "chpwdnew", "buyer-pw2");
                     Type(w, "chpwdnewex", "buyer-pw2");
                     EnterIn(w, "chpwdnewex");
                 }))
        .then(AcceptBox())
        .then(On("tvlUser", [](Window& w) {
            EXPECT_EQ(ById(w, "chpwd").value(), "");
            EXPECT_EQ(ById(w, "chpwdnewex").value(), "");
            w.PostClose(0, 0);
        }));
    main.go();
    RunModal(main, user, kUserRect);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], texts::kPasswordChanged);
    EXPECT_EQ(ctx->password.get(), "buyer-pw2");
    EXPECT_NE(ReadText(ctx->iniPath).find("password=" + core::EncryptPassword("buyer-pw2")),
              std::string::npos);
    // The context is filled by hand and a new log-in is made, which proves that the server took
    // the new password. The checks above cover only the client's own copies in memory and in the
    // ini file.
    ctx->password = "";
    ctx->userName = kBuyer;
    ctx->password = "buyer-pw2";
    EXPECT_TRUE(service::Login(*ctx, env).ok);
}

TEST_F(SimAccountTest, ASubAccountIsBoundFromTheDialogAndUnbound) {
    LogIn(kMain, "main-pw");
    Watchdog watchdog(loop, 60s);
    CUserWindow user(system, client(), &pack);
    // Each bound sub-account is counted through its "unbind" element, so the number of rows is the
    // number of bindings on show.
    auto rowsOf = [](Window& w) {
        int rows = 0;
        VisitElements(ById(w, "zzhdiv"),
                      [&](const Element& e) { rows += e.attributeOr("id", "") == "unbind"; });
        return rows;
    };
    main.then(Until([](Window& w) {
            return Is(w, "tvlUser") && ById(w, "add_zzh") &&
                   ById(w, "zzh").attributeOr("style", "") == "display:block;";
        }))
        .then(On("tvlUser",
                 [](Window& w) {
                     Click(w, "zzh");
                     Click(w, "add_zzh");
                 }))
        .then(On("tvlAddZzh",
                 [](Window& w) {
                     // The bind button stays disabled until a code has been sent. Enter in the
                     // number field is what requests the code here, and the next step waits for
                     // the text that confirms it.
                     EXPECT_TRUE(ById(w, "addzzh").isDisabled());
                     Type(w, "phonenum", kChild);
                     EnterIn(w, "phonenum");
                 }))
        .then(Until([](Window& w) {
            return Is(w, "tvlAddZzh") && ById(w, "addzzhinfo").text() == texts::kShareCodeSent;
        }))
        .then(On("tvlAddZzh",
                 [&](Window& w) {
                     EXPECT_FALSE(ById(w, "addzzh").isDisabled());
                     Type(w, "validcode", SmsCode(kChild));
                     Click(w, "addzzh");
                 }))
        .then(Until([&](Window& w) { return Is(w, "tvlUser") && rowsOf(w) == 1; }))
        .then(On("tvlUser",
                 [&](Window& w) {
                     EXPECT_NE(ById(w, "zzhdiv").text().find(kChild), std::string::npos);
                     Element unbind;
                     VisitElements(ById(w, "zzhdiv"), [&](const Element& e) {
                         if (e.attributeOr("id", "") == "unbind") {
                             unbind = e;
                         }
                     });
                     PostClick(w, unbind);
                 }))
        .then(AcceptBox())
        .then(Until(
            [&](Window& w) { return Is(w, "tvlUser") && rowsOf(w) == 0 && ById(w, "add_zzh"); }))
        .then(On("tvlUser", [](Window& w) { w.PostClose(0, 0); }));
    main.go();
    RunModal(main, user, kUserRect);
    EXPECT_TRUE(main.done());
    // Binding shows no message box, so the one recorded belongs to the unbinding.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], texts::kUnbound);
}

TEST_F(SimAccountTest, ASubAccountSeesItsMainAccountAndAnAccountWithoutSharingNoTab) {
    struct Case {
        const char* mobile;
        const char* password;
        bool tabShown;
    };
    for (const Case& c : {Case{kSub, "child-pw", true}, Case{kBuyer, "buyer-pw", false}}) {
        SCOPED_TRACE(c.mobile);
        LogIn(c.mobile, c.password);
        Watchdog watchdog(loop);
        CUserWindow user(system, client(), &pack);
        // The style is compared as literal text, and the two forms differ: the visible one ends in
        // a semicolon, the hidden one does not. A change in how the window writes the style has to
        // be repeated here.
        const std::string want = c.tabShown ? "display:block;" : "display:none";
        main.then(Until([&](Window& w) {
                return Is(w, "tvlUser") && ById(w, "zzh").attributeOr("style", "") == want &&
                       (!c.tabShown || !ById(w, "zzhdiv").text().empty());
            }))
            .then(On("tvlUser", [&](Window& w) {
                if (c.tabShown) {
                    EXPECT_NE(ById(w, "zzhdiv").text().find("我的主账号"), std::string::npos);
                }
                // Whether the sharing tab is shown or not, the window has to open on the buy tab.
                EXPECT_EQ(dynamic_cast<CUserWindow&>(w).currentTab(), CUserWindow::kBuyTab);
                w.PostClose(0, 0);
            }));
        main.go();
        RunModal(main, user, kUserRect);
        EXPECT_TRUE(main.done());
    }
}

// ---- lifetimes ----

TEST_F(SimAccountTest, WindowsOpenedAndClosedWhileAnswersAreSlowLeaveNothingBehind) {
    LogIn(kBuyer, "buyer-pw");
    // Every billing answer now takes 150 ms, so requests sent by a window that opens can still be
    // under way when that window closes.
    Json::Value slow;
    slow["host"] = "billing";
    slow["delayMs"] = 150;
    Fault(slow);
    for (const char* cls : {"tvlLogin", "tvlRegister", "tvlFindPwd", "tvlUser", "tvlAddZzh"}) {
        for (int i = 0; i < 20; ++i) {
            Watchdog watchdog(loop);
            std::unique_ptr<Window> w;
            const std::string_view name = cls;
            if (name == "tvlLogin") {
                w = std::make_unique<CLoginWindow>(system, client(), &pack);
            } else if (name == "tvlRegister") {
                w = std::make_unique<CRegisterWindow>(system, client(), &pack);
            } else if (name == "tvlFindPwd") {
                w = std::make_unique<CFindPwdWindow>(system, client(), &pack);
            } else if (name == "tvlUser") {
                w = std::make_unique<CUserWindow>(system, client(), &pack);
            } else {
                w = std::make_unique<CAddZzhWindow>(system, client(), &pack);
            }
            // The close is posted in the first step that sees the window, and the object is
            // destroyed at the end of the pass. With 20 passes for each of five windows, 100 of
            // them go away, and an answer that arrives later must not touch the one that asked.
            main.then(On(cls, [](Window& top) { top.PostClose(0, 0); }));
            main.go();
            const ModalResult r = RunModal(main, *w, name == "tvlUser" ? kUserRect : kChainRect);
            EXPECT_EQ(r.end, ModalResult::End::Closed);
        }
    }
    EXPECT_TRUE(core::WaitForWorkers(30s));
    EXPECT_EQ(system.activeRuns(), 0u);
    // Closing the personal center while the payment is being confirmed answers 0: no payment.
    Watchdog watchdog(loop);
    CUserWindow user(system, client(), &pack);
    main.then(Until([](Window& w) {
            if (!Is(w, "tvlUser")) {
                return false;
            }
            // Any offer will do here, so the first anchor with this name is taken. The step is
            // repeated until the delayed offers are on the page, and it clicks just once, because
            // finding the anchor also completes it.
            Element anchor;
            VisitElements(ById(w, "packages"), [&](const Element& e) {
                if (!anchor && e.attributeOr("name", "") == "goumaitaocan") {
                    anchor = e;
                }
            });
            if (anchor) {
                PostClick(w, anchor);
            }
            return static_cast<bool>(anchor);
        }))
        .then(On("tvlMsg", [&](Window&) { user.PostClose(0, 0); }));
    main.go();
    RunModal(main, user, kUserRect);
    // The workers are waited for before the orders are read; a payment sent late would otherwise
    // escape the check.
    EXPECT_TRUE(core::WaitForWorkers(30s));
    for (const Json::Value& order : sim->adminGet("/admin/state")["state"]["orders"]) {
        EXPECT_FALSE(order["done"].asBool());
    }
}

}  // namespace
}  // namespace tvl::ui::testing
