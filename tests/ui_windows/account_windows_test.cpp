// The account windows on the headless back end, with no service behind them: the local checks
// (text, field focused, nothing sent), results posted straight to the windows, the log-in
// chain's moves, the personal center's tabs and displays, the add dialog's page line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/frontend/input_checks.h"
#include "client/frontend/result_texts.h"
#include "client/service/service_call.h"
#include "client/ui/windows/add_zzh_window.h"
#include "client/ui/windows/find_pwd_window.h"
#include "client/ui/windows/login_chain.h"
#include "client/ui/windows/login_window.h"
#include "client/ui/windows/register_window.h"
#include "client/ui/windows/user_window.h"
#include "tests/ui_windows/account_fixture.h"

namespace tvl::ui::testing {
namespace {

using namespace frontend;
constexpr Rect kChainRect{0, 0, 670, 500};
constexpr Rect kUserRect{0, 0, 924, 619};
constexpr Rect kAddRect{0, 0, 490, 330};
constexpr const char* kEmoji = "\xF0\x9F\x98\x80";  // not in GBK

// Workers started here meet a closed port and fail at once.
struct OfflineTest : AccountTest {
    void SetUp() override {
        AccountTest::SetUp();
        env.hosts = {"127.0.0.1:9", "127.0.0.1:9", "127.0.0.1:9", "127.0.0.1:9", "127.0.0.1:9"};
    }

    // A window of `className` made for a check run.
    std::unique_ptr<Window> Make(std::string_view className) {
        if (className == "tvlLogin") {
            return std::make_unique<CLoginWindow>(system, client(), &pack);
        }
        if (className == "tvlRegister") {
            return std::make_unique<CRegisterWindow>(system, client(), &pack);
        }
        if (className == "tvlFindPwd") {
            return std::make_unique<CFindPwdWindow>(system, client(), &pack);
        }
        if (className == "tvlAddZzh") {
            return std::make_unique<CAddZzhWindow>(system, client(), &pack);
        }
        return std::make_unique<CUserWindow>(system, client(), &pack);
    }
    static Rect RectOf(std::string_view className) {
        return className == "tvlUser"     ? kUserRect
               : className == "tvlAddZzh" ? kAddRect
                                          : kChainRect;
    }
    // No step pending once every worker started so far has posted.
    DrivenOwner::StepFn WorkersDone() {
        return [](Window&) { return core::RunningWorkers() == 0; };
    }
};

// ---- local checks ----

struct CheckCase {
    const char* name;
    const char* window;
    std::vector<std::pair<const char*, std::string>> values;  // id, typed text
    const char* submit;                                       // id clicked, or "enter:<id>"
    std::string_view text;
    const char* focus;
};

class Checks : public OfflineTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checks, ShowTheTextFocusTheFieldAndSendNothing) {
    const CheckCase& c = GetParam();
    Watchdog watchdog(loop);
    auto window = Make(c.window);
    std::string focused;
    std::string info;
    main.then(On(c.window, [&](Window& w) {
        for (const auto& [id, text] : c.values) {
            Type(w, id, text);
        }
        const std::string submit = c.submit;
        if (submit.rfind("enter:", 0) == 0) {
            EnterIn(w, submit.substr(6));
        } else {
            Click(w, submit);
        }
    }));
    if (std::string_view(c.window) != "tvlAddZzh") {
        main.then(AcceptBox());
    }
    main.then(On(c.window, [&](Window& w) {
        focused = w.view()->focus().attributeOr("id", "");
        info = ById(w, "addzzhinfo").text();
        w.PostClose(0, 0);
    }));
    main.go();
    RunModal(main, *window, RectOf(c.window));
    EXPECT_TRUE(main.done());
    if (std::string_view(c.window) == "tvlAddZzh") {
        EXPECT_EQ(info, c.text);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.text);
    }
    EXPECT_EQ(focused, c.focus);
    EXPECT_EQ(core::RunningWorkers(), 0u);
    EXPECT_EQ(ctx->userName.get(), "");  // no starter ran
}

const std::string kOk = "13800138000";

INSTANTIATE_TEST_SUITE_P(
    Windows, Checks,
    ::testing::Values(
        CheckCase{"login_ten_digits",
                  "tvlLogin",
                  {{"name", "1380013800"}, {"password", "123456"}},
                  "login",
                  texts::kMobile11,
                  "name"},
        CheckCase{"login_short_password",
                  "tvlLogin",
                  {{"name", kOk}, {"password", "12345"}},
                  "login",
                  texts::kPassword6,
                  "password"},
        CheckCase{"login_enter_in_number",
                  "tvlLogin",
                  {{"name", kOk}, {"password", "12345"}},
                  "enter:name",
                  texts::kPassword6,
                  "password"},
        CheckCase{"login_letters_filtered",
                  "tvlLogin",
                  {{"name", "138a0013800"}},
                  "login",
                  texts::kMobile11,
                  "name"},
        CheckCase{"login_unusable_text",
                  "tvlLogin",
                  {{"name", kOk}, {"password", std::string("pass") + kEmoji + "word"}},
                  "login",
                  texts::kUnusableCharacters,
                  "password"},
        CheckCase{"register_code_link_ten_digits",
                  "tvlRegister",
                  {{"name", "1380013800"}},
                  "yanzhengma",
                  texts::kMobileForCode,
                  "name"},
        CheckCase{"register_ten_digits",
                  "tvlRegister",
                  {{"name", "1380013800"}},
                  "register",
                  texts::kMobile11,
                  "name"},
        CheckCase{"register_short_password",
                  "tvlRegister",
                  {{"name", kOk}, {"password", "12345"}, {"code", "123456"}},
                  "register",
                  texts::kPassword6,
                  "password"},
        CheckCase{"register_no_code",
                  "tvlRegister",
                  {{"name", kOk}, {"password", "123456"}},
                  "enter:password",
                  texts::kCodeMissing,
                  "code"},
        CheckCase{"reset_ten_digits",
                  "tvlFindPwd",
                  {{"name", "1380013800"}},
                  "findpwd",
                  texts::kMobile11Reset,
                  "name"},
        CheckCase{"reset_code_before_passwords",
                  "tvlFindPwd",
                  {{"name", kOk}, {"password", "1234567"}, {"pwd", "7654321"}},
                  "findpwd",
                  texts::kCodeMissing,
                  "code"},
        CheckCase{"reset_short_repeat",
                  "tvlFindPwd",
                  {{"name", kOk}, {"code", "123456"}, {"password", "123456"}, {"pwd", "123"}},
                  "enter:pwd",
                  texts::kPassword6,
                  "pwd"},
        CheckCase{"reset_different",
                  "tvlFindPwd",
                  {{"name", kOk}, {"code", "123456"}, {"password", "123456"}, {"pwd", "1234567"}},
                  "findpwd",
                  texts::kSamePassword,
                  "pwd"},
        CheckCase{"reset_code_link_digits_only",
                  "tvlFindPwd",
                  {{"name", "abc"}},
                  "yanzhengma",
                  texts::kMobileForCode,
                  "name"},
        CheckCase{"user_recharge_thirteen",
                  "tvlUser",
                  {{"czsn", "1234567890123"}},
                  "chongzhi",
                  texts::kRechargeCode,
                  "czsn"},
        CheckCase{"user_recharge_fifteen_by_enter",
                  "tvlUser",
                  {{"czsn", "123456789012345"}},
                  "enter:czsn",
                  texts::kRechargeCode,
                  "czsn"},
        CheckCase{"user_short_current_first",
                  "tvlUser",
                  {{"chpwd", "12345"}, {"chpwdnew", "1234567"}, {"chpwdnewex", "7654321"}},
                  "changepwd",
                  texts::kPassword6,
                  "chpwd"},
        CheckCase{"user_new_differ",
                  "tvlUser",
                  {{"chpwd", "123456"}, {"chpwdnew", "1234567"}, {"chpwdnewex", "7654321"}},
                  "enter:chpwdnewex",
                  texts::kNewPasswordsDiffer,
                  "chpwdnewex"},
        CheckCase{"add_ten_digits",
                  "tvlAddZzh",
                  {{"phonenum", "1380013800"}},
                  "getcode",
                  texts::kShareMobile,
                  "phonenum"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(OfflineTest, TheCurrentPasswordIsCheckedAgainstTheSavedOneOnlyWhenThereIsOne) {
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved);
        Watchdog watchdog(loop);
        boxes.clear();
        ctx->password = saved ? "buyer-pw" : "";
        CUserWindow user(system, client(), &pack);
        main.then(WorkersDone())
            .then(On("tvlUser",
                     [&](Window& w) {
                         Type(w, "chpwd", "wrong-pw");
                         Type(w, "chpwdnew", "new-pass");
                         Type(w, "chpwdnewex", "new-pass");
                         Click(w, "changepwd");
                     }))
            .then(AcceptBox())
            .then(On("tvlUser", [](Window& w) { w.PostClose(0, 0); }));
        main.go();
        RunModal(main, user, kUserRect);
        ASSERT_EQ(boxes.size(), 1u);
        if (saved) {
            EXPECT_EQ(boxes[0], texts::kWrongCurrentPassword);
        } else {
            // The service judged: here it could not be reached.
            EXPECT_NE(boxes[0], texts::kWrongCurrentPassword);
            EXPECT_NE(boxes[0].find("无法连接"), std::string::npos) << boxes[0];
        }
    }
}

// ---- results posted straight to the windows ----

struct ResultCase {
    const char* name;
    const char* window;
    std::uint32_t message;
    std::uintptr_t flag;
    std::string text;        // UTF-8; posted in the ANSI code page
    std::string_view shown;  // the box's text, or the dialog's line
};

class Results : public OfflineTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(Results, ShowTheTextOrTheWindowsDefault) {
    const ResultCase& c = GetParam();
    Watchdog watchdog(loop);
    auto window = Make(c.window);
    const bool dialog = std::string_view(c.window) == "tvlAddZzh";
    std::string overlay;
    std::string info;
    std::string infoClass;
    std::string typed;
    bool submitEnabled = false;
    main.then(On(c.window, [&](Window& w) {
        Type(w, dialog ? "phonenum" : "name", "13800138000");
        ById(w, dialog ? "layer" : "page-other").setClass(dialog ? "shadow" : "show");
        core::PostResult(w.id(), c.message, c.flag, platform::Utf8ToAnsi(c.text));
    }));
    if (!dialog) {
        main.then(AcceptBox());
    }
    main.then(On(c.window, [&](Window& w) {
        overlay = ById(w, dialog ? "layer" : "page-other").attributeOr("class", "");
        info = ById(w, "addzzhinfo").text();
        infoClass = ById(w, "addzzhinfo").attributeOr("class", "");
        typed = ById(w, dialog ? "phonenum" : "name").value();
        const Element submit = ById(w, dialog                                        ? "addzzh"
                                       : std::string_view(c.window) == "tvlRegister" ? "register"
                                                                                     : "findpwd");
        submitEnabled = !submit.isDisabled();
        w.PostClose(0, 0);
    }));
    main.go();
    RunModal(main, *window, RectOf(c.window));
    EXPECT_TRUE(main.done());
    EXPECT_EQ(typed, "13800138000");  // fields keep what was typed
    if (dialog) {
        EXPECT_EQ(info, c.shown);
        EXPECT_EQ(infoClass, "show");
        EXPECT_EQ(overlay, "shadow hide");
        // The bind button is enabled by a code sent, and only then.
        EXPECT_EQ(submitEnabled, c.message == core::UM_SHARE_CODE_RESULT && c.flag == 1);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.shown);
        if (std::string_view(c.window) == "tvlLogin") {
            EXPECT_EQ(overlay, "hide");
        } else {
            EXPECT_TRUE(submitEnabled);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Results,
    ::testing::Values(
        ResultCase{"login_empty", "tvlLogin", core::UM_LOGIN_RESULT, 0, "", texts::kLoginFailed},
        ResultCase{"login_text", "tvlLogin", core::UM_LOGIN_RESULT, 0,
                   "APP服务器:用户名或密码错误(403)", "APP服务器:用户名或密码错误(403)"},
        ResultCase{"register_code_empty", "tvlRegister", core::UM_REGISTER_CODE_RESULT, 0, "",
                   texts::kCodeFailed},
        ResultCase{"register_empty", "tvlRegister", core::UM_SIGNUP_RESULT, 0, "",
                   texts::kSignupFailed},
        ResultCase{"register_text", "tvlRegister", core::UM_SIGNUP_RESULT, 0,
                   "APP服务器:该手机号已注册(409)", "APP服务器:该手机号已注册(409)"},
        ResultCase{"reset_code_empty", "tvlFindPwd", core::UM_RESET_CODE_RESULT, 0, "",
                   texts::kCodeFailed},
        ResultCase{"reset_empty", "tvlFindPwd", core::UM_RESET_RESULT, 0, "", texts::kResetFailed},
        ResultCase{"add_code_empty", "tvlAddZzh", core::UM_SHARE_CODE_RESULT, 0, "",
                   texts::kShareCodeFailed},
        ResultCase{"add_code_sent", "tvlAddZzh", core::UM_SHARE_CODE_RESULT, 1, "ignored",
                   texts::kShareCodeSent},
        ResultCase{"add_bind_empty", "tvlAddZzh", core::UM_SHARE_BIND_RESULT, 0, "",
                   texts::kBindFailed},
        ResultCase{"add_bind_text", "tvlAddZzh", core::UM_SHARE_BIND_RESULT, 0,
                   "网络服务器:验证码错误(400)", "网络服务器:验证码错误(400)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(OfflineTest, PersonalCenterResultsShowTheirTextsAndTheirEffects) {
    struct Case {
        std::uint32_t message;
        std::uintptr_t flag;
        std::string_view shown;
    };
    const Case cases[] = {
        {core::UM_ORDER_RESULT, 1, texts::kBought},
        {core::UM_ORDER_RESULT, 0, texts::kBuyFailed},
        {core::UM_DEPOSIT_RESULT, 1, texts::kRecharged},
        {core::UM_DEPOSIT_RESULT, 0, texts::kRechargeFailed},
        {core::UM_PASSWORD_RESULT, 1, texts::kPasswordChanged},
        {core::UM_PASSWORD_RESULT, 0, texts::kPasswordChangeFailed},
        {core::UM_SHARE_UNBIND_RESULT, 1, texts::kUnbound},
        {core::UM_SHARE_UNBIND_RESULT, 0, texts::kUnbindFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(core::MessageName(c.message)) + " " + std::to_string(c.flag));
        Watchdog watchdog(loop);
        boxes.clear();
        ctx->balance = 42.5;
        CUserWindow user(system, client(), &pack);
        std::string layer, czsn, chpwd, deposit;
        main.then(WorkersDone())
            .then(On("tvlUser",
                     [&](Window& w) {
                         Type(w, "czsn", "12345678901234");
                         Type(w, "chpwd", "old-pass");
                         ById(w, "mengceng").setClass("mengceng show");
                         core::PostResult(w.id(), c.message, c.flag, "");
                     }))
            .then(AcceptBox())
            .then(On("tvlUser", [&](Window& w) {
                layer = ById(w, "mengceng").attributeOr("class", "");
                czsn = ById(w, "czsn").value();
                chpwd = ById(w, "chpwd").value();
                deposit = ById(w, "deposit").text();
                w.PostClose(0, 0);
            }));
        main.go();
        RunModal(main, user, kUserRect);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.shown);
        EXPECT_EQ(layer, "mengceng hide");
        const bool ok = c.flag == 1;
        EXPECT_EQ(czsn.empty(), ok && c.message == core::UM_DEPOSIT_RESULT);
        EXPECT_EQ(chpwd.empty(), ok && c.message == core::UM_PASSWORD_RESULT);
        const bool balanceShown =
            ok && (c.message == core::UM_ORDER_RESULT || c.message == core::UM_DEPOSIT_RESULT);
        EXPECT_EQ(deposit, balanceShown ? "我的余额： 42.5" : "") << deposit;
    }
}

// ---- the personal center's page ----

struct TabState {
    std::string linkClass;
    bool selected;
};

TabState TabOf(const Window& w, std::string_view id) {
    const Element link = ById(w, id);  // the link comes before the offer list's "buy"
    return {link.attributeOr("class", ""), (link.state() & 0x80) != 0};
}

TEST_F(OfflineTest, TabsSwitchTheirLinksContentAndPackagesAndLateOffersKeepTheirTab) {
    Watchdog watchdog(loop);
    CUserWindow user(system, client(), &pack);
    auto offers = [](const Window& w) { return ById(w, "packages").findById("buy"); };
    main.then(WorkersDone())
        .then(On("tvlUser",
                 [&](Window& w) {
                     EXPECT_EQ(TabOf(w, "buy").linkClass, "buy clicks-buy");
                     EXPECT_TRUE(TabOf(w, "buy").selected);
                     core::PostResult(w.id(), core::UM_UPGRADES_RESULT, 200,
                                      "<div id=\"buy\"><div class=\"menus\">a</div></div>");
                     Click(w, "pay");
                 }))
        .then(On("tvlUser",
                 [&](Window& w) {
                     EXPECT_EQ(TabOf(w, "pay").linkClass, "recharges clicks-re");
                     EXPECT_TRUE(TabOf(w, "pay").selected);
                     EXPECT_EQ(TabOf(w, "buy").linkClass, "buy normals-buy");
                     EXPECT_FALSE(TabOf(w, "buy").selected);
                     EXPECT_EQ(ById(w, "paydiv").attributeOr("style", ""), "display:block;");
                     EXPECT_EQ(ById(w, "packages").attributeOr("class", ""), "footer-right hide");
                     EXPECT_EQ(offers(w).attributeOr("style", ""), "display:none;");
                     // Offers that come now stay hidden under the recharge tab.
                     core::PostResult(w.id(), core::UM_UPGRADES_RESULT, 200,
                                      "<div id=\"buy\"><div class=\"menus\">b</div></div>");
                     Click(w, "pay");  // the selected tab: nothing
                     Click(w, "zzh");
                 }))
        .then(On("tvlUser",
                 [&](Window& w) {
                     EXPECT_EQ(offers(w).attributeOr("style", ""), "display:none;");
                     EXPECT_EQ(offers(w).text(), "b");
                     EXPECT_EQ(TabOf(w, "zzh").linkClass, "zzh_a clicks-zzh");
                     EXPECT_EQ(ById(w, "paydiv").attributeOr("style", ""), "display:none;");
                     EXPECT_EQ(ById(w, "zzhdiv").attributeOr("style", ""), "display:block;");
                     EXPECT_EQ(ById(w, "packages").attributeOr("class", ""), "footer-right hide");
                     Click(w, "buy");
                 }))
        .then(On("tvlUser",
                 [&](Window& w) {
                     EXPECT_EQ(ById(w, "packages").attributeOr("class", ""), "footer-right");
                     EXPECT_EQ(offers(w).attributeOr("style", ""), "display:block;");
                     Click(w, "zzh");
                 }))
        .then(On("tvlUser", [&](Window& w) {
            // From the buy tab the sub-account tab leaves "packages" as it was.
            EXPECT_EQ(ById(w, "packages").attributeOr("class", ""), "footer-right");
            EXPECT_EQ(offers(w).attributeOr("style", ""), "display:none;");
            EXPECT_EQ(dynamic_cast<CUserWindow&>(w).currentTab(), CUserWindow::kShareTab);
            w.PostClose(0, 0);
        }));
    main.go();
    RunModal(main, user, kUserRect);
    EXPECT_TRUE(main.done());
}

TEST_F(OfflineTest, BalancePackageAndSwitchDisplays) {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    Watchdog watchdog(loop);
    CUserWindow user(system, client(), &pack);
    ctx->userName = "13800138000";
    main.then(WorkersDone())
        .then(On("tvlUser",
                 [&](Window& w) {
                     EXPECT_EQ(ById(w, "username").text(), "13800138000");
                     ctx->balance = 12.25;  // "%.1f" rounds half to even here: 12.2
                     ctx->arrears = 8.5;
                     ctx->serviceId = 7;
                     ctx->autoPay = true;
                     ctx->serviceName = platform::Utf8ToAnsi("包月<b>套餐</b>");
                     platform::PostMessage(w.id(), core::UM_BALANCE_RESULT, 1);
                     platform::PostMessage(w.id(), core::UM_SERVICES_RESULT, 1, 1700000000);
                 }))
        .then(On("tvlUser",
                 [&](Window& w) {
                     EXPECT_EQ(ById(w, "deposit").text(), "我的余额： 12.2");
                     EXPECT_EQ(ById(w, "deposit").children().size(), 1u);  // the coin
                     EXPECT_EQ(ById(w, "deposit2").text(), "欠款：8.5");
                     const Element vip = ById(w, "viplogo");
                     EXPECT_EQ(vip.attributeOr("class", ""), "vip");
                     EXPECT_EQ(vip.text(), "包月<b>套餐</b>");  // escaped, not markup
                     EXPECT_EQ(vip.children().size(), 1u);
                     EXPECT_EQ(ById(w, "vipmsg").text(), "到期时间:2023-11-15");
                     EXPECT_EQ(ById(w, "vipmsg").attributeOr("class", ""), "vipmsg");
                     EXPECT_EQ(ById(w, "autopay").attributeOr("class", ""), "show");
                     EXPECT_EQ(ById(w, "autopayimg").attributeOr("src", ""), "images/gous.png");
                     Click(w, "autopay");
                 }))
        .then(On("tvlUser",
                 [&](Window& w) {
                     auto& u = dynamic_cast<CUserWindow&>(w);
                     EXPECT_TRUE(u.switching());
                     EXPECT_EQ(ById(w, "autopayimg").attributeOr("src", ""),
                               "images/loading16.gif");
                     EXPECT_TRUE(ById(w, "autopayimg").isDisabled());
                     Click(w, "autopay");  // ignored while switching
                 }))
        .then([&](Window& w) { return !dynamic_cast<CUserWindow&>(w).switching(); })
        .then(On("tvlUser",
                 [&](Window& w) {
                     // The switch failed (no service): it shows the unchanged state again.
                     EXPECT_EQ(ById(w, "autopayimg").attributeOr("src", ""), "images/gous.png");
                     EXPECT_FALSE(ById(w, "autopayimg").isDisabled());
                     EXPECT_TRUE(ctx->autoPay.get());
                     platform::PostMessage(w.id(), core::UM_SERVICES_RESULT, 0, 0);
                 }))
        .then(On("tvlUser", [&](Window& w) {
            EXPECT_EQ(ById(w, "viplogo").attributeOr("class", ""), "vip hide");
            EXPECT_EQ(ById(w, "vipmsg").attributeOr("class", ""), "vipmsg hide");
            w.PostClose(0, 0);
        }));
    main.go();
    RunModal(main, user, kUserRect);
    EXPECT_TRUE(main.done());
    ::unsetenv("TZ");
    ::tzset();
}

// ---- the log-in chain ----

TEST_F(OfflineTest, TheChainMovesBetweenItsWindowsAndBackShowsTheSavedAccount) {
    Watchdog watchdog(loop);
    ctx->userName = "13800138000";
    ctx->password = "buyer-pw";
    std::vector<std::string> seen;
    auto at = [&](std::string_view cls, const char* click) {
        return On(cls, [&seen, click](Window& w) {
            seen.push_back(std::string(w.windowClass().name) + ":" + ById(w, "name").value());
            Click(w, click);
        });
    };
    main.then(at("tvlLogin", "register"))
        .then(at("tvlRegister", "back"))
        .then(at("tvlLogin", "findpwd"))
        .then(at("tvlFindPwd", "back"))
        .then(at("tvlLogin", "findpwd"))
        .then(at("tvlFindPwd", "close"));
    main.go();
    EXPECT_EQ(RunLoginChain(main, client(), &pack), LoginChainEnd::Ended);
    EXPECT_TRUE(main.done());
    const std::vector<std::string> expected = {
        "tvlLogin:13800138000", "tvlRegister:",         "tvlLogin:13800138000",
        "tvlFindPwd:",          "tvlLogin:13800138000", "tvlFindPwd:"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(main.isAlive());
    EXPECT_EQ(system.currentChild(), main.id());
}

TEST_F(OfflineTest, AQuitAskedInABoxOverTheChainClosesTheMainWindow) {
    Watchdog watchdog(loop);
    main.then(On("tvlLogin", [](Window& w) { Click(w, "login"); }))
        .then(On("tvlMsg", [](Window& w) { w.PostClose(1, 0); }));
    main.go();
    EXPECT_EQ(RunLoginChain(main, client(), &pack), LoginChainEnd::Quit);
    platform::Message m;
    while (loop.peekMessage(m)) {
        if (m.id != platform::kWmQuit) {
            loop.dispatch(m);
        }
    }
    EXPECT_FALSE(main.isAlive());
}

TEST_F(OfflineTest, FirstFocusIsTheFirstEmptyFieldAndTitlesComeFromThePages) {
    struct Case {
        const char* window;
        const char* savedName;
        const char* focus;
        const char* title;
    };
    const Case cases[] = {
        {"tvlLogin", "", "name", "TavrinWiFi助手 PC版"},
        {"tvlLogin", "13800138000", "password", "TavrinWiFi助手 PC版"},
        {"tvlRegister", "13800138000", "name", "注册新账户"},
        {"tvlFindPwd", "", "name", "找回密码"},
        {"tvlAddZzh", "", "phonenum", "添加子账号"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        Watchdog watchdog(loop);
        ctx->userName = c.savedName;
        auto window = Make(c.window);
        std::string focus;
        main.then(On(c.window, [&](Window& w) {
            focus = w.view()->focus().attributeOr("id", "");
            EXPECT_EQ(backend.record(w.id())->title, c.title);
            // The number and code fields take digits only.
            EXPECT_EQ(ById(w, "addzzh").isDisabled(), std::string_view(c.window) == "tvlAddZzh");
            w.PostClose(0, 0);
        }));
        main.go();
        RunModal(main, *window, RectOf(c.window));
        EXPECT_EQ(focus, c.focus);
    }
}

TEST_F(OfflineTest, EscapeClosesEveryAccountWindowWithZero) {
    for (const char* cls : {"tvlLogin", "tvlRegister", "tvlFindPwd", "tvlUser", "tvlAddZzh"}) {
        SCOPED_TRACE(cls);
        Watchdog watchdog(loop);
        auto window = Make(cls);
        main.then(WorkersDone()).then(On(cls, [](Window& w) { Key(w, kKeyDown, 27); }));
        main.go();
        const ModalResult r = RunModal(main, *window, RectOf(cls));
        EXPECT_EQ(r.end, ModalResult::End::Closed);
        EXPECT_EQ(r.wParam, 0u);
        EXPECT_EQ(r.lParam, 0);
        EXPECT_TRUE(main.done());
    }
}

}  // namespace
}  // namespace tvl::ui::testing
