// The offer list: one row per offer from the row template (tables), the list around the rows,
// and the offers worker's request and message.
#include "client/billing/upgrade_offers.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/service/answer.h"
#include "platform/codepage.h"
#include "tests/billing/billing_fixture.h"
#include "tests/billing/ui_thread.h"

namespace tvl::billing {
namespace {

using namespace std::chrono_literals;

using test::Answer;
using test::Ok;
using test::ScriptedPeer;
using testing::BillingTest;

// The row template with its nine values, written out.
std::string Row(const std::string& program, const std::string& money, const std::string& promo,
                const std::string& btnClass, const std::string& param, const std::string& hint) {
    // The rows are compared as whole strings, so a change of one character in the production
    // template, even in attribute order, must be repeated here.
    return R"(<div class="menus"><div class="main"><div class="left"><h3 class="program">)" +
           program + R"(</h3><h3 class="money">)" + money +
           R"(</h3><div class="clear"></div><div class="worlds"><div class="minbox"><p>)" + promo +
           R"(</p></div></div></div><div class="right"><div class=")" + btnClass +
           R"("><a href="#" name="goumaitaocan" id=")" + param + R"(" hint=")" + hint +
           R"("></a></div></div></div></div>)";
}

struct RowCase {
    const char* name;
    const char* element;  // one element of "allServices"
    std::string row;
};

const RowCase kRows[] = {
    {"Purchase",
     R"({"name":"包月套餐","currency":"元","promo":"30天不限时长","needPay":20,"id":101,)"
     R"("defaultAutoPay":false,"defaultTimeAdd":1,"upgrade":false})",
     Row("包月套餐", "20.0元", "30天不限时长", "btn",
         "product_id=101&auto_pay=false&time_add_type=1&amount=1", "goumai")},
    {"Upgrade",
     R"({"name":"A","currency":"元","promo":"p","needPay":15.5,"id":201,)"
     R"("defaultAutoPay":true,"defaultTimeAdd":2,"upgrade":true})",
     Row("升级为A", "15.5元", "p", "btnsj", "product_id=201&auto_pay=true&time_add_type=2&amount=1",
         "shengji")},
    {"MissingMembers", "{}",
     Row("", "0.0", "", "btn", "product_id=0&auto_pay=false&time_add_type=0&amount=1", "goumai")},
    {"TruthValuesByTheRule",
     R"({"name":"B","needPay":"9","id":7.9,"defaultAutoPay":1,"defaultTimeAdd":true,)"
     R"("upgrade":"yes"})",
     Row("升级为B", "0.0", "", "btnsj", "product_id=7&auto_pay=true&time_add_type=1&amount=1",
         "shengji")},
    {"PriceRoundsToOneDecimal", R"({"name":"C","currency":"$","needPay":29.99,"id":3})",
     Row("C", "30.0$", "", "btn", "product_id=3&auto_pay=false&time_add_type=0&amount=1",
         "goumai")},
    {"ServiceTextsAreEscaped", R"({"name":"<b>x&y</b>","promo":"50% off","id":4})",
     Row("&lt;b&gt;x&amp;y&lt;/b&gt;", "0.0", "50% off", "btn",
         "product_id=4&auto_pay=false&time_add_type=0&amount=1", "goumai")},
    // A forged answer cannot add an offer of its own: its markup stays text.
    {"ForgedOfferStaysText",
     R"({"name":"A</h3></div></div></div><a id=\"product_id=9&amount=100\">","currency":"元\"","promo":"<script>x</script>","needPay":1,"id":5})",
     Row("A&lt;/h3&gt;&lt;/div&gt;&lt;/div&gt;&lt;/div&gt;&lt;a "
         "id=&quot;product_id=9&amp;amount=100&quot;&gt;",
         "1.0元&quot;", "&lt;script&gt;x&lt;/script&gt;", "btn",
         "product_id=5&auto_pay=false&time_add_type=0&amount=1", "goumai")},
};

// The instantiated suite is named Offers/OfferRow, so the plain TEST below can use the suite name
// OfferRow without a clash.
class OfferRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(OfferRow, FillsTheTemplate) {
    EXPECT_EQ(OfferRowHtml(ReadOffer(testing::ParseJson(GetParam().element))), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(Offers, OfferRow, ::testing::ValuesIn(kRows),
                         platform::testing::CaseName<RowCase>);

TEST(OfferRow, AnchorIdIsTheOrderParameter) {
    const UpgradeOffer offer =
        ReadOffer(testing::ParseJson(R"({"id":102,"defaultAutoPay":true,"defaultTimeAdd":3})"));
    EXPECT_EQ(OrderParamOf(offer), "product_id=102&auto_pay=true&time_add_type=3&amount=1");
    EXPECT_NE(OfferRowHtml(offer).find("id=\"" + OrderParamOf(offer) + "\""), std::string::npos);
}

struct ListCase {
    const char* name;
    const char* answer;
    std::string html;
};

// A missing list, an empty one and a value of the wrong type give the same empty wrapper, not an
// error. An object in place of the array is accepted too: its member values become the rows and
// the key, here "k", is dropped.
const ListCase kLists[] = {
    {"EmptyArray", R"({"status":200,"data":{"allServices":[]}})", R"(<div id="buy"></div>)"},
    {"NoList", R"({"status":200,"data":{}})", R"(<div id="buy"></div>)"},
    {"ListIsText", R"({"status":200,"data":{"allServices":"x"}})", R"(<div id="buy"></div>)"},
    {"RowsInOrder",
     R"({"status":200,"data":{"allServices":[{"name":"X","id":1},{"name":"Y","id":2}]}})",
     R"(<div id="buy">)" +
         Row("X", "0.0", "", "btn", "product_id=1&auto_pay=false&time_add_type=0&amount=1",
             "goumai") +
         Row("Y", "0.0", "", "btn", "product_id=2&auto_pay=false&time_add_type=0&amount=1",
             "goumai") +
         "</div>"},
    {"ObjectList", R"({"status":200,"data":{"allServices":{"k":{"name":"Z","id":9}}}})",
     R"(<div id="buy">)" +
         Row("Z", "0.0", "", "btn", "product_id=9&auto_pay=false&time_add_type=0&amount=1",
             "goumai") +
         "</div>"},
};

class OfferList : public ::testing::TestWithParam<ListCase> {};

TEST_P(OfferList, WrapsTheRows) {
    EXPECT_EQ(OfferListHtml(testing::ParseJson(GetParam().answer)), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(Offers, OfferList, ::testing::ValuesIn(kLists),
                         platform::testing::CaseName<ListCase>);

using OffersWorker = testing::WindowTest;

TEST_F(OffersWorker, PostsTheMarkupAsPayloadWith200) {
    ScriptedPeer billing({Answer(Ok(
        R"({"status":200,"data":{"allServices":[{"name":"包月","currency":"元","needPay":20,"id":101,"upgrade":false}]}})"))});
    env_ = EnvFor(nullptr, nullptr, nullptr, &billing);
    LoadUpgradeOffersAsync(ctx(), env_, window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_UPGRADES_RESULT));
    const auto got = ui_.of(window_, core::UM_UPGRADES_RESULT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 200u);
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_TRUE(got[0].hasText);
    EXPECT_EQ(got[0].text,
              R"(<div id="buy">)" +
                  Row("包月", "20.0元", "", "btn",
                      "product_id=101&auto_pay=false&time_add_type=0&amount=1", "goumai") +
                  "</div>");

    const auto requests = billing.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(
        requests[0].bytes.starts_with("GET /api2/product/upgrades?app_id=tavrinlink HTTP/1.1\r\n"))
        << requests[0].bytes;
    EXPECT_EQ(test::HeaderOf(requests[0].bytes, "X-CLIENT-ID"), ctx().clientId.get());
    EXPECT_TRUE(test::HeaderOf(requests[0].bytes, "Authorization").starts_with("APIV3 "));
}

struct OffersFailure {
    const char* name;
    std::string reply;
};

// These fail at different depths: a JSON status other than 200, a body that is not JSON, and two
// HTTP statuses. Refused carries a valid empty list on purpose: without the status check it would
// post the empty wrapper with 200 instead of 0.
const OffersFailure kOfferFailures[] = {
    {"Refused", Ok(R"({"status":500,"message":"x","data":{"allServices":[]}})")},
    {"NotJson", Ok("<html>")},
    {"HttpError", test::HttpReply(500, "")},
    {"RedirectNotFollowed", test::HttpReply(302, "", "Location: http://127.0.0.1:1/\r\n")},
};

// On a GBK system the rows are built in GBK and only the finished list is UTF-8.
TEST(OfferList, IsUtf8WhateverTheCodePage) {
    const std::string body =
        R"({"status":200,"data":{"allServices":[{"name":"家庭共享套餐","currency":"元",)"
        R"("promo":"主账号可绑定2个子账号","needPay":15,"id":201,"upgrade":true}]}})";
    platform::SetAnsiCodeset("GBK");
    const Json::Value answer = service::ParseAnswer(body);
    const std::string gbkName = service::TextOf(answer["data"]["allServices"][0]["name"]);
    const std::string html = OfferListHtml(answer);
    platform::SetAnsiCodeset("");
    EXPECT_EQ(gbkName, platform::ConvertCodeset("家庭共享套餐", "UTF-8", "GBK"));
    EXPECT_NE(gbkName, "家庭共享套餐");
    EXPECT_EQ(html, R"(<div id="buy">)" +
                        Row("升级为家庭共享套餐", "15.0元", "主账号可绑定2个子账号", "btnsj",
                            "product_id=201&auto_pay=false&time_add_type=0&amount=1", "shengji") +
                        "</div>");
}

class OffersWorkerFailure : public OffersWorker,
                            public ::testing::WithParamInterface<OffersFailure> {};

TEST_P(OffersWorkerFailure, PostsZeroWithoutPayload) {
    ScriptedPeer billing({Answer(GetParam().reply)});
    env_ = EnvFor(nullptr, nullptr, nullptr, &billing);
    LoadUpgradeOffersAsync(ctx(), env_, window_);
    ASSERT_TRUE(ui_.waitFor(window_, core::UM_UPGRADES_RESULT));
    const auto got = ui_.of(window_, core::UM_UPGRADES_RESULT);
    EXPECT_EQ(got[0].wParam, 0u);
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_FALSE(got[0].hasText);
}

INSTANTIATE_TEST_SUITE_P(Offers, OffersWorkerFailure, ::testing::ValuesIn(kOfferFailures),
                         platform::testing::CaseName<OffersFailure>);

}  // namespace
}  // namespace tvl::billing
