// The deposit worker: the sealed recharge request, the settlement of arrears that follows a
// success (and only a success), the balance refresh, and the texts of the failures.
#include "client/billing/deposit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "tests/billing/billing_fixture.h"
#include "tests/billing/ui_thread.h"

namespace tvl::billing {
namespace {

using namespace std::chrono_literals;

using service::testing::OpenBody;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;
using testing::BillingTest;
using testing::Scripts;

// kDone answers both the deposit and the settlement. The refresh then takes kBalance80 from the
// account peer and kCredit from the billing peer.
const std::string kDone = Ok(R"({"status":200,"message":""})");
const std::string kBalance80 = Ok(R"({"status":200,"data":{"balance":80}})");
const std::string kCredit = Ok(R"({"status":200,"data":{"arrears":0}})");

class Deposit : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        ctx().balance = 30;
    }
};

struct CodeCase {
    const char* name;
    const char* code;
    const char* extra;  // the Base64 of "key=" + code, worked out beforehand
};

// With "key=" in front, the codes make 18 and 24 bytes, both multiples of three, so the 24 and 32
// Base64 characters carry no padding.
const CodeCase kCodes[] = {
    {"FourteenDigits", "12345678901234", "a2V5PTEyMzQ1Njc4OTAxMjM0"},
    {"TwentyDigits", "98765432109876543210", "a2V5PTk4NzY1NDMyMTA5ODc2NTQzMjEw"},
};

class DepositCode : public Deposit, public ::testing::WithParamInterface<CodeCase> {};

// Calls the deposit on the test thread rather than through DepositAsync, so the result and the
// requests can be read without a message loop.
TEST_P(DepositCode, SealsTheCodeThenSettlesAndRefreshes) {
    ScriptedPeer account(Scripts({kDone, kBalance80}));
    ScriptedPeer billing(Scripts({kDone, kCredit}));
    ctx().depositParam = GetParam().code;
    // The qualified name is needed: inside this test a plain Deposit would name the fixture class.
    const service::CallResult result =
        billing::Deposit(ctx(), EnvFor(&account, nullptr, nullptr, &billing));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "");
    EXPECT_DOUBLE_EQ(ctx().balance.get(), 80.0);

    // The first account request must be the deposit itself; the balance query comes second on the
    // same peer.
    const std::string deposit = account.requests().at(0).bytes;
    EXPECT_TRUE(deposit.starts_with("POST /v2/api/payment/deposit HTTP/1.1\r\n")) << deposit;
    // The body is opened again to compare its plaintext. Only the extra field varies with the
    // code, while amount and way are the same for both lengths.
    EXPECT_EQ(OpenBody(deposit).plaintext,
              std::string("amount=0.00&way=2&extra=") + GetParam().extra);
    EXPECT_EQ(DepositPlaintext(GetParam().code),
              std::string("amount=0.00&way=2&extra=") + GetParam().extra);

    const std::string settle = billing.requests().at(0).bytes;
    EXPECT_TRUE(settle.starts_with("POST /api2/user/credit/settle HTTP/1.1\r\n")) << settle;
    // Unlike the deposit, the settlement sends its body unsealed, so the raw bytes are compared.
    EXPECT_EQ(test::BodyOf(settle), "0");
    EXPECT_EQ(test::HeaderOf(settle, "Content-Type"),
              "application/x-www-form-urlencoded; charset=UTF-8");
    // The deposit and the settlement share one header block.
    EXPECT_EQ(test::HeaderOf(settle, "Authorization"), test::HeaderOf(deposit, "Authorization"));
}

INSTANTIATE_TEST_SUITE_P(Recharge, DepositCode, ::testing::ValuesIn(kCodes),
                         platform::testing::CaseName<CodeCase>);

struct OutcomeCase {
    const char* name;
    // The length of each list is also the number of connections that peer must have accepted by
    // the time the result is posted.
    std::vector<std::string> account;
    std::vector<std::string> billing;
    bool ok;
    const char* text;
    double balance;
};

// A failed settlement leaves flag and text as on success. A failed refresh keeps the flag but puts
// its own message in the text, and the balance stays at 30; the credit is then not asked for, so
// billing has one reply instead of two. A body that is not JSON reads as an empty message with
// code 0.
const OutcomeCase kOutcomes[] = {
    {"Refused", {Ok(R"({"status":403,"message":"X"})")}, {}, false, "Tavrin平台服务器:X(403)", 30},
    {"Unreachable", {HttpReply(500, "")}, {}, false, "[Tavrin平台服务器]无法连接或连接超时", 30},
    {"NotJson", {Ok("{")}, {}, false, "Tavrin平台服务器:(0)", 30},
    {"SettlementFailsUnnoticed", {kDone, kBalance80}, {HttpReply(500, ""), kCredit}, true, "", 80},
    {"SettlementRefusedUnnoticed",
     {kDone, kBalance80},
     {Ok(R"({"status":500,"message":"no"})"), kCredit},
     true,
     "",
     80},
    {"RefreshFailsAfterSuccess",
     {kDone, Ok(R"({"status":401,"message":"M"})")},
     {kDone},
     true,
     "Tavrin平台服务器:M(401)",
     30},
};

class DepositOutcome : public Deposit, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(DepositOutcome, PostsFlagAndText) {
    ScriptedPeer account(Scripts(GetParam().account));
    ScriptedPeer billing(Scripts(GetParam().billing));
    env_ = EnvFor(&account, nullptr, nullptr, &billing);
    testing::UiThread ui;
    const platform::WindowId window = ui.createWindow();
    DepositAsync(ctx(), env_, "11112222333344", window);
    EXPECT_EQ(ctx().depositParam.get(), "11112222333344");
    ASSERT_TRUE(ui.waitFor(window, core::UM_DEPOSIT_RESULT));
    const auto got = ui.of(window, core::UM_DEPOSIT_RESULT);
    EXPECT_EQ(got[0].wParam, GetParam().ok ? 1u : 0u);
    EXPECT_TRUE(got[0].hasText);
    EXPECT_EQ(got[0].text, GetParam().text);
    EXPECT_DOUBLE_EQ(ctx().balance.get(), GetParam().balance);
    // A refused deposit settles nothing.
    EXPECT_EQ(billing.connectionsAccepted(), static_cast<int>(GetParam().billing.size()));
    EXPECT_EQ(account.connectionsAccepted(), static_cast<int>(GetParam().account.size()));
}

INSTANTIATE_TEST_SUITE_P(Recharge, DepositOutcome, ::testing::ValuesIn(kOutcomes),
                         platform::testing::CaseName<OutcomeCase>);

}  // namespace
}  // namespace tvl::billing
