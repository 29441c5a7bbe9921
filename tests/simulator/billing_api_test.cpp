// The billing host's handlers and the payment calls of the account host, driven directly.
#include <gtest/gtest.h>

#include "tests/simulator/sim_test_support.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {
namespace {

using testing::ApiTest;
using testing::ClientSession;
using testing::Seal;

// Every test gets a fresh fixture, hence a fresh login and its own orders and balances. The tests
// read and change the simulated world directly through account() and world_, so a handler's effect
// is checked on the stored account and not just in its answer.
class BillingApiTest : public ApiTest {
protected:
    // The base class is fully constructed before s_ is initialised, which is what allows login()
    // to be called here.
    BillingApiTest() : s_(login("13800138000", "secret1")) {}

    Json::Value billing(const std::string& method, const std::string& target,
                        const std::string& body = {}) {
        return signedCall(s_, HostRole::Billing, method, target, body);
    }
    // Returned by value on purpose: the indexing yields a reference into a temporary answer that
    // is gone when the function returns.
    Json::Value offers() {
        return billing("GET", "/api2/product/upgrades?app_id=tavrinlink")["data"]["allServices"];
    }
    // Takes the whole answer of an order call and rebuilds the payment text from its fields, as a
    // client would. The order comes from the billing host but is paid on the account host, so both
    // must see the same orders. A test can alter a copy of the order, or pass amountOverride, to
    // send a payment that does not fit it.
    Json::Value pay(const Json::Value& order, const std::string& amountOverride = {}) {
        const Json::Value& d = order["data"];
        char amount[32];
        // The amount travels as text with two decimals, so a needPay of 20.0 is sent as "20.00".
        std::snprintf(amount, sizeof amount, "%.2f", d["needPay"].asDouble());
        // The values are joined without escaping, so none of them may contain an ampersand; it
        // would start a new field.
        const std::string plain =
            "product=" + d["productName"].asString() + "&order=" + std::to_string(d["id"].asInt()) +
            "&args=" + d["payArgs"].asString() + "&url=" + d["payCallback"].asString() +
            "&amount=" + (amountOverride.empty() ? amount : amountOverride) + "&way=1";
        return signedCall(s_, HostRole::Account, "POST", "/v2/api/payment/pay", Seal(plain).body);
    }
    ClientSession s_;
};

TEST_F(BillingApiTest, ServicesListEveryPackageWithItsInfo) {
    // Adds a second package next to the seeded one, with the other auto-pay setting, so that the
    // two rows can be told apart.
    world_.addService(account("13800138000"), 401, now_ + 5 * kSecondsPerDay, true);
    const Json::Value v = billing("GET", "/api2/product/user/all");
    ASSERT_EQ(v["status"].asInt(), 200);
    const Json::Value& list = v["data"]["allServices"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["serviceInfo"]["appProductType"].asInt(), 4);
    EXPECT_EQ(list[0]["serviceInfo"]["name"].asString(), "Monthly");
    EXPECT_EQ(list[0]["endTime"].asInt64(), now_ + 10 * kSecondsPerDay);
    EXPECT_FALSE(list[0]["autoPay"].asBool());
    EXPECT_EQ(list[1]["serviceInfo"]["appProductType"].asInt(), 3);
    EXPECT_TRUE(list[1]["autoPay"].asBool());
    EXPECT_GT(list[0]["serviceId"].asInt(), 0);
}

// The account holds package 101, for which 201 is the upgrade and 101 itself is not. Prices here
// are in whole currency units with decimals, while the account keeps cents.
TEST_F(BillingApiTest, OffersMarkTheUpgradeOfTheCurrentPackage) {
    const Json::Value list = offers();
    ASSERT_EQ(list.size(), 4u);
    // Keyed by id so that the checks do not depend on the order in which the offers are listed.
    std::map<int, Json::Value> byId;
    for (const auto& o : list) {
        byId[o["id"].asInt()] = o;
    }
    EXPECT_TRUE(byId[201]["upgrade"].asBool());
    EXPECT_DOUBLE_EQ(byId[201]["needPay"].asDouble(), 15.0);
    EXPECT_FALSE(byId[101]["upgrade"].asBool());
    EXPECT_DOUBLE_EQ(byId[101]["needPay"].asDouble(), 20.0);
    EXPECT_EQ(byId[101]["currency"].asString(), "元");
    EXPECT_EQ(byId[101]["promo"].asString(), "30 days");
    EXPECT_EQ(byId[301]["defaultTimeAdd"].asInt(), 2);
    EXPECT_FALSE(byId[301]["defaultAutoPay"].asBool());

    // Without a current package nothing is an upgrade.
    account("13800138000").services.clear();
    for (const auto& o : offers()) {
        EXPECT_FALSE(o["upgrade"].asBool()) << o["id"].asInt();
    }
    // The same call without app_id is refused.
    EXPECT_EQ(billing("GET", "/api2/product/upgrades")["status"].asInt(), 400);
}

// Follows one order from creation to payment. The price of 20.00 takes the balance from 5000 to
// 3000 cents, and the 30 days are added to the 10 still left, giving 40.
TEST_F(BillingApiTest, OrderPaidFromTheBalance) {
    const Json::Value order = billing("POST", "/api2/product/order/service",
                                      "product_id=101&auto_pay=true&time_add_type=1&amount=1");
    ASSERT_EQ(order["status"].asInt(), 200) << WriteJson(order);
    EXPECT_DOUBLE_EQ(order["data"]["needPay"].asDouble(), 20.0);
    EXPECT_EQ(order["data"]["productName"].asString(), "Monthly");
    EXPECT_EQ(order["data"]["productId"].asInt(), 101);
    EXPECT_EQ(order["data"]["amount"].asInt(), 1);
    // pay() pastes payArgs unescaped into the payment text, where an ampersand would cut it short.
    EXPECT_EQ(order["data"]["payArgs"].asString().find('&'), std::string::npos);
    EXPECT_EQ(order["data"]["payCallback"].asString(), "http://127.0.0.1:40001/api2/order/notify");

    const Json::Value paid = pay(order);
    EXPECT_EQ(paid["status"].asInt(), 200);
    EXPECT_TRUE(paid["success"].asBool());
    Account& a = account("13800138000");
    EXPECT_EQ(a.balanceCents, 3000);
    EXPECT_EQ(a.services[0].endTime, now_ + 40 * kSecondsPerDay);
    // The auto-pay choice was made when ordering, yet it shows on the service once the order is
    // paid.
    EXPECT_TRUE(a.services[0].autoPay);
    EXPECT_EQ(pay(order)["status"].asInt(), 409);  // paid already
    // The refused repeat must not charge a second time.
    EXPECT_EQ(a.balanceCents, 3000);
}

// Each refusal must leave the order open, because the same order is paid successfully at the end.
TEST_F(BillingApiTest, PaymentRefusals) {
    const Json::Value order = billing("POST", "/api2/product/order/service",
                                      "product_id=101&auto_pay=false&time_add_type=1&amount=1");
    // One cent below the price of 20.00 is enough to be refused; the amount has to match the
    // order.
    EXPECT_EQ(pay(order, "19.99")["status"].asInt(), 400);
    // Json::Value copies deeply, so changing the copy leaves the real order's fields intact for
    // the later payments.
    Json::Value other = order;
    other["data"]["productName"] = "Family";
    EXPECT_EQ(pay(other)["status"].asInt(), 400);
    other = order;
    other["data"]["id"] = 1;
    EXPECT_EQ(pay(other)["status"].asInt(), 404);
    // One cent short of the 2000 needed, which tests the boundary from below.
    account("13800138000").balanceCents = 1999;
    const Json::Value low = pay(order);
    EXPECT_EQ(low["status"].asInt(), 402);
    EXPECT_EQ(low["message"].asString(), "余额不足");
    account("13800138000").balanceCents = 2000;  // exactly the price is enough
    EXPECT_EQ(pay(order)["status"].asInt(), 200);
    EXPECT_EQ(account("13800138000").balanceCents, 0);
}

// An upgrade replaces the product in the existing service instead of adding one: there is still a
// single service, now 201, and its end stays at 10 days from now.
TEST_F(BillingApiTest, UpgradeOrderTurnsTheCurrentPackage) {
    const Json::Value order = billing("POST", "/api2/product/order/service",
                                      "product_id=201&auto_pay=false&time_add_type=1&amount=1");
    ASSERT_EQ(order["status"].asInt(), 200);
    EXPECT_DOUBLE_EQ(order["data"]["needPay"].asDouble(), 15.0);
    ASSERT_EQ(pay(order)["status"].asInt(), 200);
    Account& a = account("13800138000");
    ASSERT_EQ(a.services.size(), 1u);
    EXPECT_EQ(a.services[0].productId, 201);
    EXPECT_EQ(a.services[0].endTime, now_ + 10 * kSecondsPerDay);
    EXPECT_EQ(world_.userPackageType(a), 1);
}

// An order costing nothing skips pay() and is closed by the completion call, which adds the
// service and leaves the balance at 5000. Completing it again gives 409, as paying twice does.
TEST_F(BillingApiTest, FreeOrderIsCompletedNotPaid) {
    const Json::Value order = billing("POST", "/api2/product/order/service",
                                      "product_id=301&auto_pay=false&time_add_type=2&amount=1");
    ASSERT_EQ(order["status"].asInt(), 200);
    EXPECT_DOUBLE_EQ(order["data"]["needPay"].asDouble(), 0.0);
    const std::string body = "order=" + std::to_string(order["data"]["id"].asInt());
    EXPECT_EQ(billing("POST", "/api2/order/complete/auto", body)["status"].asInt(), 200);
    EXPECT_EQ(billing("POST", "/api2/order/complete/auto", body)["status"].asInt(), 409);
    EXPECT_EQ(account("13800138000").services.size(), 2u);
    EXPECT_EQ(account("13800138000").balanceCents, 5000);

    // The completion call must not become a way round payment: an order with a price is refused
    // with 400, and an unknown order number with 404.
    const Json::Value paidOrder = billing("POST", "/api2/product/order/service",
                                          "product_id=101&auto_pay=false&time_add_type=1&amount=1");
    EXPECT_EQ(billing("POST", "/api2/order/complete/auto",
                      "order=" + std::to_string(paidOrder["data"]["id"].asInt()))["status"]
                  .asInt(),
              400);
    EXPECT_EQ(billing("POST", "/api2/order/complete/auto", "order=5")["status"].asInt(), 404);
}

// The bodies have, in turn, an unknown product, an auto_pay that is neither true nor false, an
// amount of zero, missing fields and no content. Only a status other than 200 is required, so the
// exact code is left open.
TEST_F(BillingApiTest, OrderRefusals) {
    const char* bodies[] = {"product_id=999&auto_pay=false&time_add_type=1&amount=1",
                            "product_id=101&auto_pay=maybe&time_add_type=1&amount=1",
                            "product_id=101&auto_pay=false&time_add_type=1&amount=0",
                            "product_id=101", ""};
    for (const char* body : bodies) {
        EXPECT_NE(billing("POST", "/api2/product/order/service", body)["status"].asInt(), 200)
            << body;
    }
}

TEST_F(BillingApiTest, AutoPaySwitch) {
    // The service id is read from the account rather than written out, so the test does not depend
    // on how ids are handed out.
    const int id = account("13800138000").services[0].serviceId;
    const std::string sid = std::to_string(id);
    EXPECT_EQ(billing("POST", "/api2/product/user/service/change",
                      "service_id=" + sid + "&auto_pay=true")["status"]
                  .asInt(),
              200);
    EXPECT_TRUE(account("13800138000").services[0].autoPay);
    EXPECT_EQ(billing("POST", "/api2/product/user/service/change",
                      "service_id=" + sid + "&auto_pay=false")["status"]
                  .asInt(),
              200);
    EXPECT_FALSE(account("13800138000").services[0].autoPay);
    // A service id the account does not hold gives 404.
    EXPECT_EQ(
        billing("POST", "/api2/product/user/service/change", "service_id=1&auto_pay=true")["status"]
            .asInt(),
        404);
    // Only the words true and false are accepted; a numeric 1 gives 400 even though the service
    // exists.
    EXPECT_EQ(billing("POST", "/api2/product/user/service/change",
                      "service_id=" + sid + "&auto_pay=1")["status"]
                  .asInt(),
              400);
}

// Settling takes the smaller of debt and balance. With 850 owed and 500 available, 350 stays owed
// and the balance is 0; after a top-up to 1000 the remaining 350 is taken and 650 is left. A
// partial settlement still answers 200.
TEST_F(BillingApiTest, ArrearsAreSettledFromTheBalanceAsFarAsItGoes) {
    // A reference to the live account, so the values checked below are those the handler has just
    // written.
    Account& a = account("13800138000");
    a.arrearsCents = 850;
    a.balanceCents = 500;
    EXPECT_DOUBLE_EQ(billing("GET", "/api2/user/credit")["data"]["arrears"].asDouble(), 8.5);
    const Json::Value v = billing("POST", "/api2/user/credit/settle", "0");
    EXPECT_EQ(v["status"].asInt(), 200);
    EXPECT_EQ(a.arrearsCents, 350);
    EXPECT_EQ(a.balanceCents, 0);
    a.balanceCents = 1000;
    billing("POST", "/api2/user/credit/settle", "0");
    EXPECT_EQ(a.arrearsCents, 0);
    EXPECT_EQ(a.balanceCents, 650);
}

// The order body is one that is accepted when signed, so the 401 can only be due to the missing
// token.
TEST_F(BillingApiTest, BillingCallsNeedAToken) {
    EXPECT_EQ(call(HostRole::Billing, "GET", "/api2/user/credit")["status"].asInt(), 401);
    EXPECT_EQ(call(HostRole::Billing, "POST", "/api2/product/order/service",
                   "product_id=101&auto_pay=false&time_add_type=1&amount=1")["status"]
                  .asInt(),
              401);
}

// Uses the base fixture directly, since these hosts answer without a login.
TEST_F(ApiTest, DirectoryAndNodesAnswerWithStatusZero) {
    const Json::Value dir = call(HostRole::Config, "GET", "/api/network/get_cfgserver");
    EXPECT_EQ(dir["status"].asInt(), 0);
    ASSERT_EQ(dir["server_ips"].size(), 2u);
    EXPECT_EQ(dir["server_ips"][0]["server_ip"].asString(), "127.0.0.1");
    EXPECT_EQ(dir["server_ips"][1]["server_port"].asInt(), 40003);
    EXPECT_EQ(call(HostRole::Node1, "GET", "/api/network/get_node_cfg")["proxy_node"].asString(),
              "node-a");
    EXPECT_EQ(call(HostRole::Node2, "GET", "/api/network/get_node_cfg")["proxy_node"].asString(),
              "node-b");
    // The node path exists on the node hosts but not on the directory host. This looks at the HTTP
    // status, whereas the other checks read the status inside the JSON.
    EXPECT_EQ(raw(HostRole::Config, "GET", "/api/network/get_node_cfg").httpStatus, 404);
}

// The first report is sent without a session, its isFirst coming from the query and its client id
// from the header; the second is signed and so carries a uid. A total of two also shows that the
// login between them records nothing.
TEST_F(ApiTest, ReportsAreRecorded) {
    call(HostRole::Analytics, "GET", "/report/appstart?isFirst=1", {},
         {{"X-Proxy-Node", ""}, {"X-CLIENT-ID", "PC-9"}});
    const auto s = login("13800138000", "secret1");
    signedCall(s, HostRole::Analytics, "GET", "/report/user_login");
    ASSERT_EQ(world_.reports.size(), 2u);
    EXPECT_EQ(world_.reports[0].kind, "appstart");
    EXPECT_EQ(world_.reports[0].isFirst, 1);
    EXPECT_EQ(world_.reports[0].clientId, "PC-9");
    EXPECT_EQ(world_.reports[1].kind, "user_login");
    EXPECT_EQ(world_.reports[1].uid, 10001);
    EXPECT_EQ(world_.reports[1].proxyNode, "node-sh-01");
}

}  // namespace
}  // namespace tvl::sim
