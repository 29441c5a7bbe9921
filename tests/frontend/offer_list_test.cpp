// The offers read back from the offer list markup that the offers worker posts: what the
// personal center reads from its page (anchor id and hint) and what it shows.
#include "client/frontend/offer_list.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include "client/billing/upgrade_offers.h"

namespace tvl::frontend {
namespace {

Json::Value Offer(int id, const char* name, double needPay, bool upgrade, bool autoPay,
                  int timeAdd) {
    Json::Value v(Json::objectValue);
    v["id"] = id;
    v["name"] = name;
    v["currency"] = "元";
    v["promo"] = std::string(name) + "的说明";
    v["needPay"] = needPay;
    v["upgrade"] = upgrade;
    v["defaultAutoPay"] = autoPay;
    v["defaultTimeAdd"] = timeAdd;
    return v;
}

TEST(OfferList, ReadsBackEveryOfferOfTheWorkersMarkupInOrder) {
    Json::Value answer(Json::objectValue);
    answer["status"] = 200;
    Json::Value& list = answer["data"]["allServices"];
    list.append(Offer(101, "包月套餐", 20, false, false, 1));
    list.append(Offer(201, "家庭共享套餐", 15, true, false, 1));
    list.append(Offer(301, "体验套餐", 0, false, true, 2));

    const std::vector<OfferEntry> offers = ReadOfferList(billing::OfferListHtml(answer));
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].title, "包月套餐");
    EXPECT_EQ(offers[0].price, "20.0元");
    EXPECT_EQ(offers[0].promo, "包月套餐的说明");
    EXPECT_EQ(offers[0].orderParam, "product_id=101&auto_pay=false&time_add_type=1&amount=1");
    EXPECT_FALSE(offers[0].upgrade);
    EXPECT_EQ(offers[0].productId, 101);

    EXPECT_EQ(offers[1].title, "升级为家庭共享套餐");
    EXPECT_EQ(offers[1].price, "15.0元");
    EXPECT_TRUE(offers[1].upgrade);
    EXPECT_EQ(offers[1].productId, 201);

    EXPECT_EQ(offers[2].price, "0.0元");
    EXPECT_EQ(offers[2].orderParam, "product_id=301&auto_pay=true&time_add_type=2&amount=1");
}

TEST(OfferList, NoOffers) {
    EXPECT_TRUE(ReadOfferList(R"(<div id="buy"></div>)").empty());
    EXPECT_TRUE(ReadOfferList("").empty());
    // A row without its anchor is nothing to order.
    EXPECT_TRUE(ReadOfferList(R"(<div class="menus"><h3 class="program">A</h3></div>)").empty());
}

}  // namespace
}  // namespace tvl::frontend
