// The auto-pay switch: the body asks for the opposite of the context's value, which flips only
// on a good answer; the message carries 200 or 500.
#include "client/billing/auto_pay.h"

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

// The request body and the value left in the context are given separately, because a refused
// switch asks for the opposite and still leaves the old value.
struct SwitchCase {
    const char* name;
    bool autoPayBefore;
    std::string reply;
    const char* body;
    std::uintptr_t message;
    bool autoPayAfter;
};

// Success needs both a good HTTP reply and status 200 inside the JSON. "Refused" arrives as HTTP
// 200 but carries 404 in its body, so the message is 500 and auto-pay stays true. A redirect
// counts as a failure.
const SwitchCase kSwitches[] = {
    {"OnToOff", true, Ok(R"({"status":200})"), "service_id=5001&auto_pay=false", 200, false},
    {"OffToOn", false, Ok(R"({"status":200})"), "service_id=5001&auto_pay=true", 200, true},
    {"Refused", true, Ok(R"({"status":404,"message":"x"})"), "service_id=5001&auto_pay=false", 500,
     true},
    {"Unreachable", false, HttpReply(500, ""), "service_id=5001&auto_pay=true", 500, false},
    {"RedirectNotFollowed", false, HttpReply(302, "", "Location: /elsewhere\r\n"),
     "service_id=5001&auto_pay=true", 500, false},
};

class AutoPay : public BillingTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(AutoPay, SwitchesToTheOppositeOnlyOnSuccess) {
    ctx().serviceId = 5001;
    ctx().autoPay = GetParam().autoPayBefore;
    ScriptedPeer billing({Answer(GetParam().reply)});
    // Kept in the fixture and not in a local, so that it lives until TearDown has waited for the
    // workers.
    env_ = EnvFor(nullptr, nullptr, nullptr, &billing);
    testing::UiThread ui;
    const platform::WindowId window = ui.createWindow();
    ToggleAutoPayAsync(ctx(), env_, window);
    ASSERT_TRUE(ui.waitFor(window, core::UM_AUTOPAY_RESULT));
    // Fetched after waitFor has seen the message, so element 0 exists. The context is also read
    // only after that, when the worker has reported its result.
    const auto got = ui.of(window, core::UM_AUTOPAY_RESULT);
    EXPECT_EQ(got[0].wParam, GetParam().message);
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_EQ(ctx().autoPay.get(), GetParam().autoPayAfter);

    const std::string request = billing.requests().at(0).bytes;
    EXPECT_TRUE(request.starts_with("POST /api2/product/user/service/change HTTP/1.1\r\n"))
        << request;
    // The body is compared whole, which fixes the order of the fields as well as their values:
    // with auto-pay on before, it must end in auto_pay=false.
    EXPECT_EQ(test::BodyOf(request), GetParam().body);
    EXPECT_EQ(test::HeaderOf(request, "Content-Type"),
              "application/x-www-form-urlencoded; charset=UTF-8");
}

INSTANTIATE_TEST_SUITE_P(Packages, AutoPay, ::testing::ValuesIn(kSwitches),
                         platform::testing::CaseName<SwitchCase>);

}  // namespace
}  // namespace tvl::billing
