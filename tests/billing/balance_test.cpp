// The balance and the arrears: the two requests on one header block, what each failure leaves,
// and the refresh's message.
#include "client/billing/balance.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "tests/billing/billing_fixture.h"
#include "tests/billing/ui_thread.h"

namespace tvl::billing {
namespace {

using namespace std::chrono_literals;

using test::Answer;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;
using testing::BillingTest;

class Balance : public BillingTest {
protected:
    // Two different values, neither of them zero, so a test can tell a field left alone from one
    // overwritten with 0 or filled with the other's number.
    void SetUp() override {
        BillingTest::SetUp();
        ctx().balance = 1.0;
        ctx().arrears = 2.0;
    }
};

// The two results differ when only the credit request fails: QueryBalance still returns true
// because the balance was read, while RefreshBalance reports false because it needs both.
struct BalanceCase {
    const char* name;
    std::string balanceReply;
    std::string creditReply;  // empty: the credit request is not made
    bool queryResult;         // QueryBalance
    const char* message;      // QueryBalance's message ("kept" stays when it writes none)
    bool refreshResult;       // RefreshBalance, the wParam of UM_BALANCE_RESULT
    double balance;
    double arrears;
};

// The balance is stored before the credit request is judged: in "CreditRefused" it becomes 12.5,
// while the arrears stay at 2.0 although the refused reply carries 3. A body that is not JSON
// counts as an answer with code 0, not as an unreachable server. A good answer without the values
// is different again: it overwrites both fields with 0.
const BalanceCase kBalances[] = {
    {"Both", Ok(R"({"status":200,"data":{"balance":12.5}})"),
     Ok(R"({"status":200,"data":{"arrears":3}})"), true, "kept", true, 12.5, 3.0},
    {"CreditRefused", Ok(R"({"status":200,"data":{"balance":12.5}})"),
     Ok(R"({"status":500,"message":"m","data":{"arrears":3}})"), true, "kept", false, 12.5, 2.0},
    {"CreditUnreachable", Ok(R"({"status":200,"data":{"balance":7}})"), HttpReply(500, ""), true,
     "kept", false, 7.0, 2.0},
    {"BalanceRefused", Ok(R"({"status":500,"message":"x"})"), "", false, "Tavrin平台服务器:x(500)",
     false, 1.0, 2.0},
    {"BalanceUnreachable", HttpReply(404, ""), "", false, "[Tavrin平台服务器]无法连接或连接超时",
     false, 1.0, 2.0},
    {"BalanceNotJson", Ok("oops"), "", false, "Tavrin平台服务器:(0)", false, 1.0, 2.0},
    {"MissingValuesReadAsZero", Ok(R"({"status":200,"data":{}})"), Ok(R"({"status":200})"), true,
     "kept", true, 0.0, 0.0},
};

class BalanceCases : public Balance, public ::testing::WithParamInterface<BalanceCase> {
protected:
    // With no credit reply the peer gets an empty script, as no connection to it is expected.
    std::vector<test::PeerScript> CreditScripts() const {
        if (GetParam().creditReply.empty()) {
            return {};
        }
        return {Answer(GetParam().creditReply)};
    }
};

TEST_P(BalanceCases, QueryBalance) {
    ScriptedPeer account({Answer(GetParam().balanceReply)});
    ScriptedPeer billing(CreditScripts());
    // Distinguishes a message left alone from one cleared: QueryBalance must not touch the text
    // when it succeeds, even if the credit request failed.
    std::string message = "kept";
    EXPECT_EQ(QueryBalance(ctx(), EnvFor(&account, nullptr, nullptr, &billing), message),
              GetParam().queryResult);
    EXPECT_EQ(message, GetParam().message);
    EXPECT_DOUBLE_EQ(ctx().balance.get(), GetParam().balance);
    EXPECT_DOUBLE_EQ(ctx().arrears.get(), GetParam().arrears);
    // Proves that a failed balance request ends the query before the billing host is contacted.
    EXPECT_EQ(billing.connectionsAccepted(), GetParam().creditReply.empty() ? 0 : 1);
}

// Runs the same table through the worker, where the outcome reaches the window only as wParam 1 or
// 0. The error text that QueryBalance writes is not passed on, hence no text on the message.
TEST_P(BalanceCases, RefreshBalancePostsItsResult) {
    ScriptedPeer account({Answer(GetParam().balanceReply)});
    ScriptedPeer billing(CreditScripts());
    env_ = EnvFor(&account, nullptr, nullptr, &billing);
    testing::UiThread ui;
    const platform::WindowId window = ui.createWindow();
    RefreshBalanceAsync(ctx(), env_, window);
    // The values in the context are checked only after the message has arrived, since the worker
    // fills them in the background.
    ASSERT_TRUE(ui.waitFor(window, core::UM_BALANCE_RESULT));
    const auto got = ui.of(window, core::UM_BALANCE_RESULT);
    EXPECT_EQ(got[0].wParam, GetParam().refreshResult ? 1u : 0u);
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_FALSE(got[0].hasText);
    EXPECT_DOUBLE_EQ(ctx().balance.get(), GetParam().balance);
    EXPECT_DOUBLE_EQ(ctx().arrears.get(), GetParam().arrears);
}

INSTANTIATE_TEST_SUITE_P(Money, BalanceCases, ::testing::ValuesIn(kBalances),
                         platform::testing::CaseName<BalanceCase>);

// The requests go to two different hosts, so each peer records exactly the one meant for it, and
// their Authorization headers can be compared as whole strings.
TEST_F(Balance, BothRequestsShareOneHeaderBlockAndStayPut) {
    ScriptedPeer account({Answer(Ok(R"({"status":200,"data":{"balance":1}})"))});
    ScriptedPeer billing({Answer(Ok(R"({"status":200,"data":{"arrears":0}})"))});
    std::string message;
    ASSERT_TRUE(QueryBalance(ctx(), EnvFor(&account, nullptr, nullptr, &billing), message));
    const std::string balance = account.requests().at(0).bytes;
    const std::string credit = billing.requests().at(0).bytes;
    EXPECT_TRUE(balance.starts_with("GET /v2/api/payment/my HTTP/1.1\r\n")) << balance;
    EXPECT_TRUE(credit.starts_with("GET /api2/user/credit HTTP/1.1\r\n")) << credit;
    EXPECT_EQ(test::HeaderOf(balance, "Authorization"), test::HeaderOf(credit, "Authorization"));
    // Block C: client id, token, node, in that order.
    const auto head = std::string(test::HeadOf(balance));
    // Header order is checked by position within the head of the request, so nothing after the
    // head can match by accident.
    EXPECT_LT(head.find("X-CLIENT-ID:"), head.find("Authorization: APIV3 "));
    EXPECT_LT(head.find("Authorization: APIV3 "), head.find("X-Proxy-Node: node-a\r\n"));
}

TEST_F(Balance, ARedirectIsNotFollowed) {
    // The second answer is bait: a client that followed the redirect would connect again and store
    // 99. One accepted connection and a balance still at 1.0 show that it did not.
    ScriptedPeer account({Answer(HttpReply(302, "", "Location: /v2/api/payment/elsewhere\r\n")),
                          Answer(Ok(R"({"status":200,"data":{"balance":99}})"))});
    std::string message;
    EXPECT_FALSE(QueryBalance(ctx(), EnvFor(&account, nullptr), message));
    // A redirect is reported with the same text as a host that cannot be reached.
    EXPECT_EQ(message, "[Tavrin平台服务器]无法连接或连接超时");
    EXPECT_EQ(account.connectionsAccepted(), 1);
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 1.0);
}

}  // namespace
}  // namespace tvl::billing
