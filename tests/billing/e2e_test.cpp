// End to end against the service simulator (tavrinsim as a child process on loopback, seeded
// from data/billing_seed.json): purchases paid from the balance or free, a balance too low, a
// cancelled confirmation, recharges, and shared sub-accounts from binding to unbinding, each
// through the real workers and the test thread's message loop. The order's one-second pause
// runs on a virtual clock that starts at the real wall time.
#include <gtest/gtest.h>

#include <json/json.h>
#include <optional>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/billing/balance.h"
#include "client/billing/current_service.h"
#include "client/billing/deposit.h"
#include "client/billing/order.h"
#include "client/billing/share.h"
#include "client/billing/share_view.h"
#include "client/billing/upgrade_offers.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/service/account.h"
#include "tests/billing/fake_share_page.h"
#include "tests/billing/ui_thread.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"

namespace tvl::billing {
namespace {

using namespace std::chrono_literals;
using testing::FakeSharePage;

// The balances, packages and uids come from the seed, and the sums and texts expected below depend
// on them, so the seed and these tests must change together.
constexpr const char* kBuyer = "13800138000";        // balance 50, no package
constexpr const char* kPoor = "13900139000";         // balance 10
constexpr const char* kOwes = "13300133000";         // balance 2, arrears 8.5
constexpr const char* kMain = "13700137000";         // sharing package, no sub-account
constexpr const char* kMainWithSub = "13200132000";  // sharing package, sub-account kSub
constexpr const char* kSub = "13100131000";
// Share rows and unbind requests name a sub-account by its uid, not by its mobile number.
constexpr int kSubUid = 20009;

class BillingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<test::SimulatorProcess>(TAVRINSIM_PATH, dir_.path(),
                                                        BILLING_SEED_PATH);
        ASSERT_TRUE(sim_->ready()) << "tavrinsim did not start";
        endpoints_.emplace(sim_->endpointsFile());
        std::filesystem::create_directories(dir_.path() / "settings");
        std::filesystem::create_directories(dir_.path() / "program");
        ctx_ = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir_.path() / "settings", dir_.path() / "program"});
        env_ = service::DefaultWorkerEnv();
        env_.clock = &clock_;
        window_ = ui_.createWindow();
        owner_ = ui_.createWindow();
    }
    void TearDown() override {
        EXPECT_TRUE(core::WaitForWorkers(30s));
        ctx_.reset();
        sim_.reset();
        endpoints_.reset();
    }

    core::ClientContext& ctx() { return *ctx_; }

    void LogIn(const std::string& mobile, const std::string& password) {
        ctx().userName = mobile;
        ctx().password = password;
        // Runs on the test thread, not in a worker. The assertion below ends only this helper, not
        // the test that called it.
        const service::CallResult login = service::Login(ctx(), env_);
        ASSERT_TRUE(login.ok) << login.text;
    }

    // The offer list the service gives now, through the worker.
    std::string Offers() {
        const std::size_t before = ui_.count(window_, core::UM_UPGRADES_RESULT);
        LoadUpgradeOffersAsync(ctx(), env_, window_);
        EXPECT_TRUE(ui_.waitFor(window_, core::UM_UPGRADES_RESULT, before + 1));
        const auto got = ui_.of(window_, core::UM_UPGRADES_RESULT);
        EXPECT_EQ(got.back().wParam, 200u);
        return got.back().text;
    }

    // The anchor id (the order parameter) of the offer of `productId` in `html`.
    static std::string OfferParam(const std::string& html, int productId) {
        // The closing ampersand keeps a shorter id from matching a longer one: 10 does not match
        // product_id=101&.
        const std::string marker =
            R"(name="goumaitaocan" id="product_id=)" + std::to_string(productId) + "&";
        const auto at = html.find(marker);
        if (at == std::string::npos) {
            // The ASSERT macros need a void function, so the failure is recorded here and an empty
            // parameter returned.
            ADD_FAILURE() << "no offer " << productId << " in " << html;
            return {};
        }
        // Skips the attribute text only, so product_id= stays part of the result, which runs up to
        // the closing quote. For product 101 that is
        // product_id=101&auto_pay=false&time_add_type=1&amount=1.
        const auto start = at + std::string(R"(name="goumaitaocan" id=")").size();
        return html.substr(start, html.find('"', start) - start);
    }

    // Requests the simulator received whose target begins with `path`.
    int Received(const std::string& path) const {
        int n = 0;
        const Json::Value log = sim_->adminGet("/admin/requests");
        for (const Json::Value& r : log["requests"]) {
            // Searching from position 0 matches at the start only, so a query string after the
            // path does no harm.
            if (r["target"].asString().rfind(path, 0) == 0) {
                ++n;
            }
        }
        return n;
    }

    // Lets the order worker's one-second pause pass, then waits for the refresh it starts.
    void RunOrderRefresh() {
        // The worker must already be waiting on the clock when time moves. If the clock advanced
        // first, a pause begun afterwards would still have its whole second to go.
        ASSERT_TRUE(clock_.waitForBlocked(1));
        clock_.advance(1s);
        ASSERT_TRUE(ui_.waitFor(owner_, core::UM_SERVICES_RESULT));
        ASSERT_TRUE(ui_.waitFor(window_, core::UM_SERVICES_RESULT));
    }

    // The share info through the worker, drawn on `page` when it is good.
    void ShowShareInfo(FakeSharePage& page) {
        const std::size_t before = ui_.count(window_, core::UM_SERVICES_RESULT);
        QueryShareInfoAsync(ctx(), env_, window_);
        ASSERT_TRUE(ui_.waitFor(window_, core::UM_SERVICES_RESULT, before + 1));
        const auto info = ui_.of(window_, core::UM_SHARE_INFO_RESULT);
        ASSERT_FALSE(info.empty());
        ASSERT_EQ(info.back().wParam, 1u);
        RenderShareView(page, info.back().text, ctx().uid.get());
    }

    // Asks the code for `mobile`, reads it from the simulator's SMS log and binds with it.
    service::CallResult Bind(const std::string& mobile) {
        const std::size_t codes = ui_.count(window_, core::UM_SHARE_CODE_RESULT);
        RequestShareCodeAsync(ctx(), env_, mobile, window_);
        EXPECT_TRUE(ui_.waitFor(window_, core::UM_SHARE_CODE_RESULT, codes + 1));
        const auto code = ui_.of(window_, core::UM_SHARE_CODE_RESULT).back();
        if (code.wParam != 1) {
            return {false, code.text};
        }
        const Json::Value sms = sim_->adminGet("/admin/sms?mobile=" + mobile);
        EXPECT_EQ(sms["purpose"].asString(), "share");
        EXPECT_EQ(sms["id"].asString(), ctx().shareVerifyId.get());
        const std::size_t binds = ui_.count(window_, core::UM_SHARE_BIND_RESULT);
        BindShareUserAsync(ctx(), env_, mobile, sms["code"].asString(), window_);
        EXPECT_TRUE(ui_.waitFor(window_, core::UM_SHARE_BIND_RESULT, binds + 1));
        const auto bind = ui_.of(window_, core::UM_SHARE_BIND_RESULT).back();
        return {bind.wParam == 1, bind.text};
    }

    static std::string RowOf(const std::string& text, int uid) { return ShareRowHtml(text, uid); }

    platform::testing::TempDir dir_;
    std::unique_ptr<test::SimulatorProcess> sim_;
    std::optional<test::ScopedEndpoints> endpoints_;
    std::unique_ptr<core::ClientContext> ctx_;
    platform::VirtualClock clock_{static_cast<std::int64_t>(std::time(nullptr))};
    service::WorkerEnv env_;
    testing::UiThread ui_;
    platform::WindowId window_ = 0;  // the personal center
    platform::WindowId owner_ = 0;   // the main window
};

TEST_F(BillingEndToEnd, APurchasePaidFromTheBalance) {
    LogIn(kBuyer, "buyer-pw");
    const std::string before = Offers();
    EXPECT_EQ(before.find("升级为"), std::string::npos) << before;
    const std::string param = OfferParam(before, 101);
    EXPECT_EQ(param, "product_id=101&auto_pay=false&time_add_type=1&amount=1");

    ctx().orderIsUpgrade = false;
    PlaceOrderAsync(ctx(), env_, param, window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_ORDER_RESULT));
    EXPECT_EQ(ui_.of(window_, core::UM_PAY_CONFIRM).at(0).text, "购买包月套餐,需要支付20.00");
    const auto result = ui_.of(window_, core::UM_ORDER_RESULT).at(0);
    EXPECT_EQ(result.wParam, 1u);
    EXPECT_EQ(result.text, "");
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 30.0);

    RunOrderRefresh();
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_UPGRADES_RESULT, 2));
    for (platform::WindowId w : {window_, owner_}) {
        const auto services = ui_.of(w, core::UM_SERVICES_RESULT).at(0);
        EXPECT_EQ(services.wParam, 1u);
        const std::int64_t days = DaysLeft(services.lParam, clock_.unixSeconds());
        EXPECT_GE(days, 29);
        EXPECT_LE(days, 30);
    }
    EXPECT_EQ(ctx().serviceName.get(), "包月套餐");
    EXPECT_TRUE(ctx().hasService.get());
    // With the monthly package the sharing package is offered as an upgrade.
    const std::string after = ui_.of(window_, core::UM_UPGRADES_RESULT).back().text;
    EXPECT_NE(after.find(R"(<h3 class="program">升级为家庭共享套餐</h3><h3 class="money">15.0元)"),
              std::string::npos)
        << after;
    EXPECT_EQ(Received("/v2/api/payment/pay"), 1);
    EXPECT_EQ(Received("/api2/order/complete/auto"), 0);
}

TEST_F(BillingEndToEnd, AnUpgradeIsPaidAtItsUpgradePrice) {
    LogIn(kBuyer, "buyer-pw");
    PlaceOrderAsync(ctx(), env_, OfferParam(Offers(), 101), window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_ORDER_RESULT));
    RunOrderRefresh();
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_UPGRADES_RESULT, 2));
    const std::string offers = ui_.of(window_, core::UM_UPGRADES_RESULT).back().text;

    ctx().orderIsUpgrade = true;
    PlaceOrderAsync(ctx(), env_, OfferParam(offers, 201), window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_ORDER_RESULT, 2));
    EXPECT_EQ(ui_.of(window_, core::UM_PAY_CONFIRM).back().text, "升级家庭共享套餐,需要支付15.00");
    EXPECT_EQ(ui_.of(window_, core::UM_ORDER_RESULT).back().wParam, 1u);
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 15.0);
    RunOrderRefresh();
}

TEST_F(BillingEndToEnd, AFreeOrderIsCompletedWithoutPayment) {
    LogIn(kPoor, "poor-pw");
    const std::string param = OfferParam(Offers(), 301);
    EXPECT_EQ(param, "product_id=301&auto_pay=false&time_add_type=2&amount=1");
    PlaceOrderAsync(ctx(), env_, param, window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_ORDER_RESULT));
    EXPECT_EQ(ui_.of(window_, core::UM_PAY_CONFIRM).at(0).text, "购买体验套餐,需要支付0.00");
    const auto result = ui_.of(window_, core::UM_ORDER_RESULT).at(0);
    EXPECT_EQ(result.wParam, 1u);
    EXPECT_EQ(result.text, "");
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 10.0);
    EXPECT_EQ(Received("/api2/order/complete/auto"), 1);
    EXPECT_EQ(Received("/v2/api/payment/pay"), 0);
    RunOrderRefresh();
}

TEST_F(BillingEndToEnd, ABalanceTooLowStopsBeforeTheConfirmation) {
    LogIn(kPoor, "poor-pw");
    PlaceOrderAsync(ctx(), env_, OfferParam(Offers(), 101), window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_ORDER_RESULT));
    const auto result = ui_.of(window_, core::UM_ORDER_RESULT).at(0);
    EXPECT_EQ(result.wParam, 0u);
    EXPECT_EQ(result.text, "余额不足,请先充值!");
    EXPECT_EQ(ui_.count(window_, core::UM_PAY_CONFIRM), 0u);
    RunOrderRefresh();
    EXPECT_EQ(ui_.of(owner_, core::UM_SERVICES_RESULT).at(0).wParam, 0u);
    EXPECT_EQ(Received("/v2/api/payment/pay"), 0);
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 10.0);
}

TEST_F(BillingEndToEnd, ACancelledConfirmationIsFollowedByNothing) {
    LogIn(kBuyer, "buyer-pw");
    const std::string param = OfferParam(Offers(), 101);
    ui_.confirmAnswer = 0;
    PlaceOrderAsync(ctx(), env_, param, window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_PAY_CONFIRM));
    ASSERT_TRUE(core::WaitForWorkers(30s));  // the worker ended without waiting on the clock
    ui_.drain();
    EXPECT_EQ(ui_.idsOf(window_),
              (std::vector<std::uint32_t>{core::UM_UPGRADES_RESULT, core::UM_PAY_CONFIRM}));
    EXPECT_TRUE(ui_.idsOf(owner_).empty());
    EXPECT_EQ(Received("/v2/api/payment/pay"), 0);
    std::string message;
    ASSERT_TRUE(QueryBalance(ctx(), env_, message));
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 50.0);
}

TEST_F(BillingEndToEnd, ARechargeWithAFourteenDigitCodeSettlesTheArrears) {
    LogIn(kOwes, "owes-pw");
    DepositAsync(ctx(), env_, "12345678901234", window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_DEPOSIT_RESULT));
    const auto result = ui_.of(window_, core::UM_DEPOSIT_RESULT).at(0);
    EXPECT_EQ(result.wParam, 1u);
    EXPECT_EQ(result.text, "");
    // 2 + 50 on the card, 8.5 of arrears settled from it.
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 43.5);
    EXPECT_DOUBLE_EQ(ctx().arrears.get(), 0.0);
    EXPECT_EQ(Received("/api2/user/credit/settle"), 1);
}

TEST_F(BillingEndToEnd, ARefusedRechargeSettlesNothing) {
    LogIn(kOwes, "owes-pw");
    DepositAsync(ctx(), env_, "11111111111111", window_);  // no such card
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_DEPOSIT_RESULT));
    auto result = ui_.of(window_, core::UM_DEPOSIT_RESULT).back();
    EXPECT_EQ(result.wParam, 0u);
    EXPECT_EQ(result.text, "Tavrin平台服务器:充值卡无效(404)");

    DepositAsync(ctx(), env_, "98765432109876543210", window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_DEPOSIT_RESULT, 2));
    EXPECT_EQ(ui_.of(window_, core::UM_DEPOSIT_RESULT).back().wParam, 1u);
    DepositAsync(ctx(), env_, "98765432109876543210", window_);  // used already
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_DEPOSIT_RESULT, 3));
    result = ui_.of(window_, core::UM_DEPOSIT_RESULT).back();
    EXPECT_EQ(result.wParam, 0u);
    EXPECT_EQ(result.text, "Tavrin平台服务器:充值卡已使用(409)");
    EXPECT_EQ(Received("/api2/user/credit/settle"), 1);  // the good recharge's only
}

TEST_F(BillingEndToEnd, AMainAccountBindsUpToTwoSubAccountsWithSmsCodes) {
    LogIn(kMain, "main-pw");
    auto page = FakeSharePage::PersonalCenter();

    // With no sub-account bound yet, the view shows the empty list and the add button is there to
    // be used.
    ShowShareInfo(*page);
    EXPECT_EQ(page->at("zzhdiv").html, ShareEmptyListHtml());
    EXPECT_EQ(page->bound, std::vector<std::string>{"add_zzh"});
    EXPECT_EQ(page->at("zzh").attributes["style"], "display:block;");
    EXPECT_EQ(ui_.of(window_, core::UM_SERVICES_RESULT).back().wParam, 1u);
    EXPECT_TRUE(ui_.idsOf(owner_).empty());  // the share info reports to its window only

    const service::CallResult first = Bind("13600136000");
    ASSERT_TRUE(first.ok) << first.text;
    ShowShareInfo(*page);
    // The uid is the one the simulator holds for this number. The client sent only the mobile
    // number, so the row shows what the service answered.
    EXPECT_EQ(page->at("zzhdiv").html, ShareListHtml({{"13600136000", 20005}}));
    // One of two places is taken, so the list still ends with a button for adding another.
    EXPECT_NE(page->at("zzhdiv").html.find(R"(<div id="add_zzh_s" class="add_btn_s"></div>)"),
              std::string::npos);

    const service::CallResult second = Bind("13500135000");
    ASSERT_TRUE(second.ok) << second.text;
    ShowShareInfo(*page);
    // Rows are expected in the order in which the accounts were bound.
    EXPECT_EQ(page->at("zzhdiv").html,
              ShareListHtml({{"13600136000", 20005}, {"13500135000", 20006}}));
    // With both places taken the add button is gone from the list altogether.
    EXPECT_EQ(page->at("zzhdiv").html.find("add_zzh"), std::string::npos);

    // The page no longer offers a third, so the workers are called directly to see the service
    // itself refuse it.
    const service::CallResult third = Bind("13400134000");
    EXPECT_FALSE(third.ok);
    EXPECT_EQ(third.text, "APP服务器:子账号数量已达上限(403)");
}

TEST_F(BillingEndToEnd, AWrongSmsCodeDoesNotBind) {
    LogIn(kMain, "main-pw");
    RequestShareCodeAsync(ctx(), env_, "13600136000", window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_CODE_RESULT));
    ASSERT_EQ(ui_.of(window_, core::UM_SHARE_CODE_RESULT).at(0).wParam, 1u);
    const std::string code = sim_->adminGet("/admin/sms?mobile=13600136000")["code"].asString();
    BindShareUserAsync(ctx(), env_, "13600136000", code == "000000" ? "111111" : "000000", window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_BIND_RESULT));
    const auto bind = ui_.of(window_, core::UM_SHARE_BIND_RESULT).at(0);
    EXPECT_EQ(bind.wParam, 0u);
    EXPECT_TRUE(bind.text.starts_with("APP服务器:")) << bind.text;
    EXPECT_TRUE(bind.text.ends_with("(400)")) << bind.text;
    auto page = FakeSharePage::PersonalCenter();
    ShowShareInfo(*page);
    EXPECT_EQ(page->at("zzhdiv").html, ShareEmptyListHtml());
}

TEST_F(BillingEndToEnd, ASubAccountSeesItsMainAccount) {
    LogIn(kSub, "child-pw");
    ASSERT_EQ(ctx().uid.get(), kSubUid);
    auto page = FakeSharePage::PersonalCenter();
    ShowShareInfo(*page);
    // The same place in the page holds the main account's number here instead of a list, together
    // with the sub-account's own uid.
    EXPECT_EQ(page->at("zzhdiv").html, ShareMainAccountHtml(kMainWithSub, kSubUid));
    EXPECT_EQ(page->at("zzh").attributes["style"], "display:block;");
    // A sub-account has nothing to add, so no button is bound.
    EXPECT_TRUE(page->bound.empty());
}

TEST_F(BillingEndToEnd, TheMainAccountUnbindsItsSubAccount) {
    LogIn(kMainWithSub, "main-pw");
    auto page = FakeSharePage::PersonalCenter();
    ShowShareInfo(*page);
    EXPECT_EQ(page->at("zzhdiv").html, ShareListHtml({{kSub, kSubUid}}));

    UnbindShareUserAsync(ctx(), env_, std::to_string(kSubUid), window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_UNBIND_RESULT));
    const auto unbind = ui_.of(window_, core::UM_SHARE_UNBIND_RESULT).at(0);
    EXPECT_EQ(unbind.wParam, 1u);
    EXPECT_EQ(unbind.text, "");
    ShowShareInfo(*page);
    EXPECT_EQ(page->at("zzhdiv").html, ShareEmptyListHtml());

    // Unbinding it again names no sub-account any more.
    UnbindShareUserAsync(ctx(), env_, std::to_string(kSubUid), window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_UNBIND_RESULT, 2));
    const auto again = ui_.of(window_, core::UM_SHARE_UNBIND_RESULT).back();
    EXPECT_EQ(again.wParam, 0u);
    EXPECT_TRUE(again.text.ends_with("(404)")) << again.text;
}

TEST_F(BillingEndToEnd, ASubAccountLeavesAndIsMovedToTheBuyTab) {
    LogIn(kSub, "child-pw");
    UnbindShareUserAsync(ctx(), env_, std::to_string(ctx().uid.get()), window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_SHARE_UNBIND_RESULT));
    EXPECT_EQ(ui_.of(window_, core::UM_SHARE_UNBIND_RESULT).at(0).wParam, 1u);
    auto page = FakeSharePage::PersonalCenter();
    ShowShareInfo(*page);
    EXPECT_EQ(page->tabs, std::vector<int>{0});
    EXPECT_EQ(page->at("buy").attributes["class"], "buy clicks-buy");
    EXPECT_EQ(page->at("zzh").attributes["style"], "display:none");
    EXPECT_EQ(page->at("zzhdiv").attributes["style"], "display:none");
    EXPECT_EQ(page->at("buy", "packages").attributes["style"], "display:block;");
}

}  // namespace
}  // namespace tvl::billing
