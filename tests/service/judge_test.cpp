// Failure texts by family and the judgement of a response (HTTP status, answer, success test).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "client/service/failure_texts.h"
#include "client/service/service_call.h"
#include "platform/codepage.h"
#include "tests/support/temp_dir.h"

namespace tvl::service {
namespace {

// The two texts expected of one family: one for a host that gave no usable HTTP answer, one for an
// answer that refuses. The None row expects both to be empty, which is how a request stays silent.
struct FamilyCase {
    const char* name;
    FailureFamily family;
    const char* cannotConnect;
    const char* refusedX500;  // refusal with message "x" and status 500
};

// Test names and failure messages show the case by its name.
void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr FamilyCase kFamilies[] = {
    {"Platform", FailureFamily::Platform, "[Tavrin平台服务器]无法连接或连接超时",
     "Tavrin平台服务器:x(500)"},
    {"Network", FailureFamily::Network, "[APP服务器]无法连接或连接超时", "APP服务器:x(500)"},
    {"Order", FailureFamily::Order, "[业务服务器]无法连接或连接超时", "业务服务器:x(500)"},
    {"OrderCompletion", FailureFamily::OrderCompletion, "[Tavrin业务服务器]无法连接或连接超时",
     "Tavrin业务服务器:x(500)"},
    {"None", FailureFamily::None, "", ""},
};

class FamilyTexts : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyTexts, CannotConnectAndRefused) {
    EXPECT_EQ(CannotConnectText(GetParam().family), GetParam().cannotConnect);
    // Built from the family's server name, a colon, the message and the status in brackets: "x"
    // and 500 for Network give "APP服务器:x(500)".
    EXPECT_EQ(RefusedText(GetParam().family, "x", 500), GetParam().refusedX500);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyTexts, ::testing::ValuesIn(kFamilies),
                         platform::testing::CaseName<FamilyCase>);

// One response and its expected judgement. The same body can end differently for two requests,
// because the catalogue row behind the request id supplies both the success test and the failure
// family.
struct JudgeCase {
    const char* name;
    // Selects the success test: {"status":200} alone passes for kStopNetwork, fails for kSignup,
    // which also wants "success" to be true, and fails for kNodeDirectory, which wants status 0.
    int request;
    // -1 stands for a transport that failed. The rows with -1, 302, 404 and 500 expect the
    // cannot-connect text, and AccountHttp500 shows that a body which would pass does not rescue
    // the call.
    int httpStatus;
    // Bad bodies are still judged as answers: text that is no JSON, or is cut short, counts as
    // status 0 and gives "(0)". A message that is not text is dropped, and a status of 403.9 is
    // shown as 403.
    const char* body;
    bool success;
    // Empty on success, but also for a silent failure: SyncSilent is refused with status 500 and
    // message "m" and still expects no text. The flag and the text therefore have to be checked
    // separately.
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const JudgeCase& c, std::ostream* os) {
    *os << c.name;
}

// One row per way a call ends: transport failures, refusals, and the success tests of the rows.
constexpr JudgeCase kJudged[] = {
    {"AccountOk", req::kResetCode, 200, R"({"success":true,"status":200,"data":{"id":"v"}})", true,
     ""},
    {"AccountTransportDown", req::kResetCode, -1, "", false,
     "[Tavrin平台服务器]无法连接或连接超时"},
    {"AccountHttp500", req::kResetCode, 500, R"({"success":true,"status":200})", false,
     "[Tavrin平台服务器]无法连接或连接超时"},
    {"AccountHttp302", req::kLogin, 302, "", false, "[Tavrin平台服务器]无法连接或连接超时"},
    {"AccountStatus500", req::kResetCode, 200, R"({"success":true,"status":500,"message":"x"})",
     false, "Tavrin平台服务器:x(500)"},
    {"AccountSuccessFalse", req::kSignupCode, 200, R"({"success":false,"status":200})", false,
     "Tavrin平台服务器:(200)"},
    {"AccountWithoutSuccess", req::kSignup, 200, R"({"status":200})", false,
     "Tavrin平台服务器:(200)"},
    {"AccountNotJson", req::kReset, 200, "<html>busy</html>", false, "Tavrin平台服务器:(0)"},
    {"AccountTruncated", req::kLogin, 200, R"({"success":true,"status":200,"data":{"sid")", false,
     "Tavrin平台服务器:(0)"},
    {"AccountMessageNotText", req::kChangePassword, 200,
     R"({"success":false,"status":403,"message":{"a":1}})", false, "Tavrin平台服务器:(403)"},
    {"AccountRealStatus", req::kChangePassword, 200,
     R"({"success":true,"status":403.9,"message":"no"})", false, "Tavrin平台服务器:no(403)"},
    {"NetworkWithoutSuccess", req::kStopNetwork, 200, R"({"status":200})", true, ""},
    {"NetworkUnaccepted", req::kStartNetwork, 200, R"({"status":401,"message":"用户验证失败"})",
     false, "APP服务器:用户验证失败(401)"},
    {"NetworkDown", req::kDeviceCheck, -1, "", false, "[APP服务器]无法连接或连接超时"},
    {"OrderRefused", req::kOrderService, 200, R"({"status":402,"message":"m"})", false,
     "业务服务器:m(402)"},
    {"OrderCompletionDown", req::kOrderComplete, 404, "", false,
     "[Tavrin业务服务器]无法连接或连接超时"},
    {"NodeDirectoryStatus0", req::kNodeDirectory, 200, R"({"status":0})", true, ""},
    {"NodeDirectoryStatus200", req::kNodeDirectory, 200, R"({"status":200})", false, ""},
    {"NodeWithoutStatus", req::kNodeConfig, 200, R"({"proxy_node":"n"})", true, ""},
    {"SyncSilent", req::kSyncLogin, 200, R"({"status":500,"message":"m"})", false, ""},
    {"ReportNotJudged", req::kAppStartReport, 200, "whatever", true, ""},
};

class Judgement : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judgement, FlagAndText) {
    const JudgeCase& c = GetParam();
    const CallOutcome out = JudgeResponse(CatalogueRequest(c.request), c.httpStatus, c.body);
    EXPECT_EQ(out.success, c.success);
    EXPECT_EQ(out.text, c.text);
    // Being reached depends on the HTTP status alone. AccountStatus500 arrives with HTTP 200, so
    // it counts as reached although the call fails.
    EXPECT_EQ(out.reached, c.httpStatus == 200);
    EXPECT_EQ(out.httpStatus, c.httpStatus);
}

INSTANTIATE_TEST_SUITE_P(Calls, Judgement, ::testing::ValuesIn(kJudged),
                         platform::testing::CaseName<JudgeCase>);

// The same failed response is judged twice, first with the row's own family and then with None
// passed in, so the missing text can only come from the override.
TEST(Judgement, FamilyOverrideChangesOnlyTheTexts) {
    const RequestDescriptor& balance = CatalogueRequest(req::kPaymentBalance);
    EXPECT_EQ(JudgeResponse(balance, -1, "").text, "[Tavrin平台服务器]无法连接或连接超时");
    EXPECT_EQ(JudgeResponse(balance, -1, "", FailureFamily::None).text, "");
    // With the override still in place a good answer succeeds and its data stays readable, which
    // shows that the family has no part in the success test.
    const CallOutcome ok = JudgeResponse(balance, 200, R"({"status":200,"data":{"balance":3.5}})",
                                         FailureFamily::None);
    EXPECT_TRUE(ok.success);
    EXPECT_DOUBLE_EQ(NumberOf(ok.data("balance")), 3.5);
}

TEST(Judgement, ResultValuesComeFromData) {
    // The data holds a text, a real number and a null, and the last check asks for a key that is
    // not there. 77.9 read as an integer is cut to 77, not rounded to 78; null reads as empty text
    // and the missing key as 0.
    const CallOutcome out = JudgeResponse(
        CatalogueRequest(req::kResetCode), 200,
        R"({"success":true,"status":200,"data":{"id":"abc","uid":77.9,"other":null}})");
    EXPECT_EQ(TextOf(out.data("id")), "abc");
    EXPECT_EQ(IntegerOf(out.data("uid")), 77);
    EXPECT_EQ(TextOf(out.data("other")), "");
    EXPECT_EQ(IntegerOf(out.data("missing")), 0);
}

}  // namespace
}  // namespace tvl::service

namespace tvl::service {
namespace {

// On a GBK system every text a call hands to a window is GBK: the family's own words and the
// service's message, which arrives as UTF-8.
class GbkCodePage : public ::testing::Test {
protected:
    void SetUp() override { platform::SetAnsiCodeset("GBK"); }
    void TearDown() override { platform::SetAnsiCodeset(""); }
    static std::string Gbk(const std::string& utf8) {
        return platform::ConvertCodeset(utf8, "UTF-8", "GBK");
    }
};

TEST_F(GbkCodePage, FailureTextsAndMessagesAreConverted) {
    const RequestDescriptor& row = CatalogueRequest(req::kChangePassword);
    EXPECT_EQ(JudgeResponse(row, -1, "").text, Gbk("[Tavrin平台服务器]无法连接或连接超时"));
    const CallOutcome refused =
        JudgeResponse(row, 200, R"({"success":false,"status":403,"message":"原密码错误"})");
    EXPECT_EQ(refused.message, Gbk("原密码错误"));
    EXPECT_EQ(refused.text, Gbk("Tavrin平台服务器:原密码错误(403)"));
    EXPECT_NE(refused.text, "Tavrin平台服务器:原密码错误(403)");
}

}  // namespace
}  // namespace tvl::service
