// The order worker: the order, the balance check, the synchronous confirmation through the
// window, payment or free completion, the texts of every failure, and the refresh a second later
// (virtual clock).
#include "client/billing/order.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "tests/billing/billing_fixture.h"
#include "tests/billing/ui_thread.h"

namespace tvl::billing {
namespace {

using namespace std::chrono_literals;

using service::testing::kNow;
using service::testing::OpenBody;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;
using testing::BillingTest;
using testing::Scripts;

// Travels unchanged as the body of the order request. It has the same form as the anchor id in an
// offer row.
constexpr const char* kParam = "product_id=101&auto_pay=false&time_add_type=1&amount=1";

// The price is a string pasted in as a JSON number, so a case controls its exact digits. The id,
// payArgs, payCallback and productName come back later in the payment request, which is how the
// tests see that they were carried over.
std::string OrderReply(const std::string& needPay, int id = 900001,
                       const std::string& name = "包月套餐") {
    return Ok(R"({"status":200,"message":"","data":{"needPay":)" + needPay +
              R"(,"productId":101,"id":)" + std::to_string(id) +
              R"(,"amount":1,"payArgs":"pid101-t1","payCallback":"http://127.0.0.1:9/notify",)"
              R"("productName":")" +
              name + R"("}})");
}
std::string BalanceReply(const std::string& balance) {
    return Ok(R"({"status":200,"data":{"balance":)" + balance + "}}");
}
// Answers the billing query that follows a good balance reply and comes before the confirmation.
// It is repeated after a successful payment or completion.
std::string CreditReply() {
    return Ok(R"({"status":200,"data":{"arrears":0}})");
}
// There is no "data" member, and the message is inserted without escaping, so it must not contain
// quotes or backslashes.
std::string StatusReply(int status, const std::string& message = "") {
    return Ok(R"({"status":)" + std::to_string(status) + R"(,"message":")" + message + R"("})");
}

class Order : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        ctx().orderParam = kParam;
    }

    // PlaceOrder with a confirmation that records its question and answers `answer`.
    std::optional<service::CallResult> Place(const ScriptedPeer& account,
                                             const ScriptedPeer& billing, bool answer = true) {
        // An empty optional means the user declined. Errors come back as a result with ok false
        // and a text.
        return PlaceOrder(ctx(), EnvFor(&account, nullptr, nullptr, &billing),
                          [&](const std::string& question) {
                              questions_.push_back(question);
                              return answer;
                          });
    }

    // Stays empty when the order ends before the confirmation, which the price and failure cases
    // rely on.
    std::vector<std::string> questions_;
};

// The calls alternate between two hosts: order (billing), balance (account), credit (billing),
// then the question, payment (account), balance again (account) and credit again (billing). This
// gives three requests on either side, and the reply lists below are that sequence split by host.
TEST_F(Order, PaidFromTheBalance) {
    ScriptedPeer billing(Scripts({OrderReply("20"), CreditReply(), CreditReply()}));
    ScriptedPeer account(Scripts({BalanceReply("50"), StatusReply(200), BalanceReply("30")}));
    const auto result = Place(account, billing);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->text, "");
    // The 30 is what the second balance query returned. It shows that the balance is fetched again
    // after paying.
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 30.0);
    EXPECT_EQ(questions_, std::vector<std::string>{"购买包月套餐,需要支付20.00"});

    const auto orders = billing.requests();
    const auto payments = account.requests();
    ASSERT_EQ(orders.size(), 3u);
    ASSERT_EQ(payments.size(), 3u);
    const std::string& order = orders[0].bytes;
    EXPECT_TRUE(order.starts_with("POST /api2/product/order/service HTTP/1.1\r\n")) << order;
    EXPECT_EQ(test::BodyOf(order), kParam);
    EXPECT_EQ(test::HeaderOf(order, "Content-Type"),
              "application/x-www-form-urlencoded; charset=UTF-8");

    const std::string& pay = payments[1].bytes;
    EXPECT_TRUE(pay.starts_with("POST /v2/api/payment/pay HTTP/1.1\r\n")) << pay;
    // The body is opened first because the payment is not sent as readable text. Its fields come
    // from the order reply: order is the id, args is payArgs, url is payCallback, and 20 is
    // written as 20.00. The values are not URL-encoded.
    EXPECT_EQ(OpenBody(pay).plaintext,
              "product=包月套餐&order=900001&args=pid101-t1&url=http://127.0.0.1:9/notify"
              "&amount=20.00&way=1");
    // The order and the payment carry one token; the balance query takes its own.
    EXPECT_EQ(test::HeaderOf(pay, "Authorization"), test::HeaderOf(order, "Authorization"));
    EXPECT_TRUE(payments[2].bytes.starts_with("GET /v2/api/payment/my "));
}

// At price 0 the question is still asked, but the payment on the account host is replaced by a
// completion request on the billing host. That gives billing four requests and leaves the account
// host with the two balance queries.
TEST_F(Order, AFreeOrderIsCompletedAfterTheConfirmation) {
    ScriptedPeer billing(Scripts(
        {OrderReply("0", 900002, "体验套餐"), CreditReply(), StatusReply(200), CreditReply()}));
    ScriptedPeer account(Scripts({BalanceReply("5"), BalanceReply("5")}));
    const auto result = Place(account, billing);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->ok);
    EXPECT_EQ(result->text, "");
    EXPECT_EQ(questions_, std::vector<std::string>{"购买体验套餐,需要支付0.00"});
    const auto requests = billing.requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::string& complete = requests[2].bytes;
    EXPECT_TRUE(complete.starts_with("POST /api2/order/complete/auto HTTP/1.1\r\n")) << complete;
    EXPECT_EQ(test::BodyOf(complete), "order=900002");
    // The completion reuses the token of the order, as the payment does in the paid case.
    EXPECT_EQ(test::HeaderOf(complete, "Authorization"),
              test::HeaderOf(requests[0].bytes, "Authorization"));
    // No payment request: the account host saw only the two balance queries.
    for (const auto& r : account.requests()) {
        EXPECT_TRUE(r.bytes.starts_with("GET /v2/api/payment/my ")) << r.bytes;
    }
}

struct PriceCase {
    const char* name;
    const char* needPay;
    const char* balance;
    bool asked;
};

// The balance covers the price when it is equal or greater: 29.99 against 30 is refused, 30
// against 30 is asked. A free order passes with a balance of 0.
const PriceCase kPrices[] = {
    {"BalanceShortByACent", "30", "29.99", false},
    {"BalanceExactlyThePrice", "30", "30", true},
    {"BalanceAbove", "30", "30.01", true},
    {"FreeWithEmptyBalance", "0", "0", true},
};

class OrderPrice : public Order, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(OrderPrice, ConfirmationOnlyWhenTheBalanceCovers) {
    ScriptedPeer billing(Scripts({OrderReply(GetParam().needPay), CreditReply()}));
    ScriptedPeer account(Scripts({BalanceReply(GetParam().balance)}));
    // Declining keeps the covered cases short, with no payment to script, and makes the two
    // outcomes distinct: an empty optional if asked, a failed result if not.
    const auto result = Place(account, billing, false);
    EXPECT_EQ(questions_.size(), GetParam().asked ? 1u : 0u);
    if (GetParam().asked) {
        EXPECT_FALSE(result.has_value());  // cancelled
    } else {
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->text, "余额不足,请先充值!");
    }
    EXPECT_EQ(account.connectionsAccepted(), 1);
    // Two billing connections are expected in both outcomes, so the credit query runs even when
    // the balance turns out too low.
    EXPECT_EQ(billing.connectionsAccepted(), 2);
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderPrice, ::testing::ValuesIn(kPrices),
                         platform::testing::CaseName<PriceCase>);

TEST_F(Order, AnUpgradeAsksToUpgrade) {
    // This flag turns the verb of the question from 购买 into 升级.
    ctx().orderIsUpgrade = true;
    ScriptedPeer billing(Scripts({OrderReply("15", 900003, "家庭共享套餐"), CreditReply()}));
    ScriptedPeer account(Scripts({BalanceReply("50")}));
    EXPECT_FALSE(Place(account, billing, false).has_value());
    EXPECT_EQ(questions_, std::vector<std::string>{"升级家庭共享套餐,需要支付15.00"});
}

TEST_F(Order, ACancelledConfirmationRequestsNothingMore) {
    ScriptedPeer billing(Scripts({OrderReply("20"), CreditReply()}));
    ScriptedPeer account(Scripts({BalanceReply("50")}));
    EXPECT_FALSE(Place(account, billing, false).has_value());
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_EQ(account.connectionsAccepted(), 1);
    EXPECT_EQ(billing.connectionsAccepted(), 2);
    // The balance was stored when it was queried, before the question, so it stays at 50 after a
    // refusal.
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 50.0);
}

// The two reply lists serve twice: they script the hosts, and their sizes are the expected numbers
// of connections.
struct FailureCase {
    const char* name;
    std::vector<std::string> billing;
    std::vector<std::string> account;
    std::size_t questions;
    bool ok;
    const char* text;
};

// Two kinds of text appear. A host that gives no usable HTTP answer yields its name in brackets
// and a fixed phrase. A JSON refusal yields name, message and status, as in 业务服务器:商品不存在(400), and
// a body that is not JSON counts as a refusal with no message and status 0. In the last case the
// payment has gone through and just the balance refresh fails, so ok stays true although there is
// a text.
const FailureCase kFailures[] = {
    {"OrderUnreachable", {HttpReply(500, "")}, {}, 0, false, "[业务服务器]无法连接或连接超时"},
    {"OrderRefused", {StatusReply(400, "商品不存在")}, {}, 0, false, "业务服务器:商品不存在(400)"},
    {"OrderNotJson", {Ok("<html>")}, {}, 0, false, "业务服务器:(0)"},
    {"BalanceRefused",
     {OrderReply("20")},
     {StatusReply(401, "用户验证失败")},
     0,
     false,
     "Tavrin平台服务器:用户验证失败(401)"},
    {"BalanceUnreachable",
     {OrderReply("20")},
     {HttpReply(502, "")},
     0,
     false,
     "[Tavrin平台服务器]无法连接或连接超时"},
    {"PayRefused",
     {OrderReply("20"), CreditReply()},
     {BalanceReply("50"), StatusReply(402, "余额不足")},
     1,
     false,
     "Tavrin平台服务器:余额不足(402)"},
    {"PayUnreachable",
     {OrderReply("20"), CreditReply()},
     {BalanceReply("50"), HttpReply(500, "")},
     1,
     false,
     "[Tavrin平台服务器]无法连接或连接超时"},
    {"CompletionRefused",
     {OrderReply("0"), CreditReply(), StatusReply(409, "订单已完成")},
     {BalanceReply("1")},
     1,
     false,
     "Tavrin业务服务器:订单已完成(409)"},
    {"CompletionUnreachable",
     {OrderReply("0"), CreditReply(), HttpReply(500, "")},
     {BalanceReply("1")},
     1,
     false,
     "[Tavrin业务服务器]无法连接或连接超时"},
    {"RefreshAfterPaymentFails",
     {OrderReply("20"), CreditReply()},
     {BalanceReply("50"), StatusReply(200), HttpReply(500, "")},
     1,
     true,
     "[Tavrin平台服务器]无法连接或连接超时"},
};

class OrderFailure : public Order, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OrderFailure, EndsWithItsText) {
    ScriptedPeer billing(Scripts(GetParam().billing));
    ScriptedPeer account(Scripts(GetParam().account));
    const auto result = Place(account, billing);
    // A failure must not look like a cancellation, which would be an empty optional.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ok, GetParam().ok);
    EXPECT_EQ(result->text, GetParam().text);
    EXPECT_EQ(questions_.size(), GetParam().questions);
    // Exact counts show that the sequence stops at the failing call. CompletionRefused, for
    // example, ends with three billing connections and one account connection, with no refresh
    // after it.
    EXPECT_EQ(billing.connectionsAccepted(), static_cast<int>(GetParam().billing.size()));
    EXPECT_EQ(account.connectionsAccepted(), static_cast<int>(GetParam().account.size()));
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderFailure, ::testing::ValuesIn(kFailures),
                         platform::testing::CaseName<FailureCase>);

// The worker with its windows: the personal center (`window_`) and the main window (`owner_`).
class OrderWorker : public Order {
protected:
    void SetUp() override {
        Order::SetUp();
        window_ = ui_.createWindow();
        owner_ = ui_.createWindow();
    }
    void Use(const ScriptedPeer& account, const ScriptedPeer& billing) {
        env_ = EnvFor(&account, nullptr, nullptr, &billing);
        env_.clock = &clock_;
    }

    platform::VirtualClock clock_{kNow};
    testing::UiThread ui_;
    platform::WindowId window_ = 0;
    platform::WindowId owner_ = 0;
};

TEST_F(OrderWorker, ConfirmsThenPostsTheResultAndRefreshesASecondLater) {
    const std::int64_t end = kNow + 30 * 86400;
    ScriptedPeer billing(
        Scripts({OrderReply("20"), CreditReply(), CreditReply(),
                 Ok(R"({"status":200,"data":{"allServices":[{"serviceId":5001,"endTime":)" +
                    std::to_string(end) +
                    R"(,"autoPay":false,"serviceInfo":{"appProductType":4,"name":"包月套餐"}}]}})"),
                 Ok(R"({"status":200,"data":{"allServices":[]}})")}));
    ScriptedPeer account(Scripts({BalanceReply("50"), StatusReply(200), BalanceReply("30")}));
    Use(account, billing);

    PlaceOrderAsync(ctx(), env_, kParam, window_, owner_);
    EXPECT_EQ(ctx().orderParam.get(), kParam);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_ORDER_RESULT));
    const auto confirm = ui_.of(window_, core::UM_PAY_CONFIRM);
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(confirm[0].wParam, 1u);
    EXPECT_EQ(confirm[0].text, "购买包月套餐,需要支付20.00");
    const auto result = ui_.of(window_, core::UM_ORDER_RESULT);
    EXPECT_EQ(result[0].wParam, 1u);
    EXPECT_TRUE(result[0].hasText);
    EXPECT_EQ(result[0].text, "");
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 30.0);

    // The refresh waits one second of the clock.
    ASSERT_TRUE(clock_.waitForBlocked(1));
    ui_.drain();
    EXPECT_EQ(ui_.count(window_, core::UM_SERVICES_RESULT), 0u);
    clock_.advance(std::chrono::seconds(1));

    ASSERT_TRUE(ui_.waitFor(window_, core::UM_UPGRADES_RESULT));
    ASSERT_TRUE(ui_.waitFor(owner_, core::UM_SERVICES_RESULT));
    EXPECT_EQ(ui_.idsOf(window_),
              (std::vector<std::uint32_t>{core::UM_PAY_CONFIRM, core::UM_ORDER_RESULT,
                                          core::UM_SERVICES_RESULT, core::UM_UPGRADES_RESULT}));
    EXPECT_EQ(ui_.idsOf(owner_), std::vector<std::uint32_t>{core::UM_SERVICES_RESULT});
    for (platform::WindowId w : {window_, owner_}) {
        const auto services = ui_.of(w, core::UM_SERVICES_RESULT);
        EXPECT_EQ(services[0].wParam, 1u);
        EXPECT_EQ(services[0].lParam, end);
    }
    EXPECT_EQ(ui_.of(window_, core::UM_UPGRADES_RESULT)[0].wParam, 200u);
    EXPECT_EQ(ctx().serviceId.get(), 5001);
}

TEST_F(OrderWorker, ACancelledConfirmationIsFollowedByNothing) {
    ScriptedPeer billing(Scripts({OrderReply("20"), CreditReply()}));
    ScriptedPeer account(Scripts({BalanceReply("50")}));
    Use(account, billing);
    ui_.confirmAnswer = 0;
    PlaceOrderAsync(ctx(), env_, kParam, window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_PAY_CONFIRM));
    // The worker ends at once: it neither waits on the clock nor posts.
    ASSERT_TRUE(core::WaitForWorkers(30s));
    ui_.drain();
    EXPECT_EQ(ui_.idsOf(window_), std::vector<std::uint32_t>{core::UM_PAY_CONFIRM});
    EXPECT_TRUE(ui_.idsOf(owner_).empty());
    EXPECT_EQ(account.connectionsAccepted(), 1);
    EXPECT_EQ(billing.connectionsAccepted(), 2);
}

TEST_F(OrderWorker, AWindowThatIsGoneAnswersCancel) {
    ScriptedPeer billing(Scripts({OrderReply("20"), CreditReply()}));
    ScriptedPeer account(Scripts({BalanceReply("50")}));
    Use(account, billing);
    PlaceOrderAsync(ctx(), env_, kParam, window_, owner_);
    // The loop is not run: the worker is on its way to the confirmation or blocked in it when
    // the window goes.
    ASSERT_TRUE(billing.finish());
    ASSERT_TRUE(account.finish());
    ui_.destroyWindow(window_);
    ASSERT_TRUE(core::WaitForWorkers(30s));
    ui_.drain();
    EXPECT_TRUE(ui_.received().empty());
    EXPECT_EQ(account.connectionsAccepted(), 1);
}

TEST_F(OrderWorker, AFailedOrderStillRefreshes) {
    ScriptedPeer billing(
        Scripts({StatusReply(404, "商品不存在"), Ok(R"({"status":200,"data":{"allServices":[]}})"),
                 Ok(R"({"status":200,"data":{"allServices":[]}})")}));
    ScriptedPeer account(Scripts({}));
    Use(account, billing);
    PlaceOrderAsync(ctx(), env_, kParam, window_, owner_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_ORDER_RESULT));
    const auto result = ui_.of(window_, core::UM_ORDER_RESULT);
    EXPECT_EQ(result[0].wParam, 0u);
    EXPECT_EQ(result[0].text, "业务服务器:商品不存在(404)");
    ASSERT_TRUE(clock_.waitForBlocked(1));
    clock_.advance(std::chrono::seconds(1));
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_UPGRADES_RESULT));
    ASSERT_TRUE(ui_.waitFor(owner_, core::UM_SERVICES_RESULT));
    EXPECT_EQ(ui_.of(owner_, core::UM_SERVICES_RESULT)[0].wParam, 0u);
    EXPECT_EQ(ui_.count(window_, core::UM_PAY_CONFIRM), 0u);
}

// Separators inside values stay unescaped. 1.005 prints as 1.00 and not 1.01 because the nearest
// double lies slightly below 1.005, while 29.999 rounds up to 30.00.
TEST(OrderTexts, PayPlaintextKeepsValuesAsTheyStand) {
    EXPECT_EQ(PayPlaintext("a&b", 7, "x=y", "http://h/p?q=1", 1.005),
              "product=a&b&order=7&args=x=y&url=http://h/p?q=1&amount=1.00&way=1");
    EXPECT_EQ(ConfirmationText(false, "P", 29.999), "购买P,需要支付30.00");
    EXPECT_EQ(ConfirmationText(true, "Q", 0), "升级Q,需要支付0.00");
}

}  // namespace
}  // namespace tvl::billing
