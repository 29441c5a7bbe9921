#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/simulator/sim_test_support.h"
#include "tools/simulator/json_util.h"
#include "tools/simulator/world.h"

namespace tvl::sim {
namespace {

using testing::JsonOf;
using testing::TestSeed;

class WorldTest : public ::testing::Test {
protected:
    // The clock passed in reads now_ through this, so a later change of now_ is seen by the world
    // at once.
    WorldTest() : world_([this] { return now_; }) {
        std::string error;
        EXPECT_TRUE(world_.loadSeed(TestSeed(), &error)) << error;
    }
    // Dereferences without a check, so it relies on the seed having loaded with this account in
    // it.
    Account& main() { return *world_.accountByMobile("13800138000"); }

    // Declared before world_ and so initialised first; the world's clock never reads an unset
    // value.
    std::int64_t now_ = 1700000000;
    World world_;
};

TEST_F(WorldTest, SeedBuildsAccountsProductsAndCards) {
    Account& a = main();
    EXPECT_EQ(a.uid, 10001);
    EXPECT_EQ(a.balanceCents, 5000);
    ASSERT_EQ(a.services.size(), 1u);
    EXPECT_EQ(a.services[0].endTime, now_ + 10 * kSecondsPerDay);
    EXPECT_EQ(world_.products.size(), 4u);
    EXPECT_EQ(world_.nodeNames, (std::vector<std::string>{"node-a", "node-b"}));
    ASSERT_NE(world_.card("12345678901234"), nullptr);
    EXPECT_EQ(world_.passwordKeyText, "c2ltdWxhdG9yLWRlbW8hIQ==");
}

TEST(ParseJsonTest, NestingPastTheReadersLimitIsAnErrorNotAThrow) {
    // A client of the admin or service hosts may send any body (found by the fuzz campaign).
    const std::string deep(1001, '[');
    for (const std::string& text : {deep, "{\"networks\":" + deep + "}"}) {
        Json::Value out(1);
        EXPECT_FALSE(ParseJson(text, out));
        EXPECT_TRUE(out.isNull());
    }
    Json::Value out;
    EXPECT_TRUE(ParseJson(std::string(50, '[') + std::string(50, ']'), out));
}

TEST(WorldSeedTest, TheShippedSeedLoads) {
    std::ifstream in(TVL_SIM_SEED_FILE);
    std::ostringstream text;
    text << in.rdbuf();
    Json::Value seed;
    ASSERT_TRUE(ParseJson(text.str(), seed));
    // Made without a clock argument, as none of the checks below depends on a fixed time.
    World world;
    std::string error;
    ASSERT_TRUE(world.loadSeed(seed, &error)) << error;
    EXPECT_FALSE(world.accounts.empty());
    ASSERT_TRUE(world.seedRadio.has_value());
    EXPECT_TRUE(world.seedRadio->adapter);
    // The demo account has a package, so the demo can go on line at once.
    Account* demo = world.accountByMobile("13800138000");
    ASSERT_NE(demo, nullptr);
    EXPECT_NE(world.currentService(*demo), nullptr);
}

struct BadSeed {
    const char* name;
    const char* json;
};

class WorldBadSeedTest : public ::testing::TestWithParam<BadSeed> {};

TEST_P(WorldBadSeedTest, IsRefusedWithAReason) {
    World world;
    std::string error;
    // The JSON itself has to parse, so the refusal comes from loadSeed's own rules and not from
    // the parser.
    EXPECT_FALSE(world.loadSeed(JsonOf(GetParam().json), &error));
    EXPECT_FALSE(error.empty());
}

// Covers wrong types, missing or doubled entries, values that are too short or zero, and
// references to products or accounts that aren't there. "ShortMobile", for example, has 10 digits
// where 11 are needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldBadSeedTest,
    ::testing::Values(
        BadSeed{"NotObject", "[1]"},
        BadSeed{"ShortMobile", R"({"accounts":[{"mobile":"1380013800"}]})"},
        BadSeed{"TwiceMobile",
                R"({"accounts":[{"mobile":"13800138000"},{"mobile":"13800138000"}]})"},
        BadSeed{"UnknownProduct",
                R"({"accounts":[{"mobile":"13800138000","services":[{"productId":9}]}]})"},
        BadSeed{"ProductNoName", R"({"products":[{"id":1}]})"},
        BadSeed{"ProductAmp", R"({"products":[{"id":1,"name":"a&b"}]})"},
        BadSeed{"ProductTwice", R"({"products":[{"id":1,"name":"a"},{"id":1,"name":"b"}]})"},
        BadSeed{"CardShort", R"({"cards":[{"code":"1234","amount":5}]})"},
        BadSeed{"CardFree", R"({"cards":[{"code":"12345678901234","amount":0}]})"},
        BadSeed{"Radio", R"({"radio":{"adapter":"yes"}})"},
        BadSeed{"GatewayId", R"({"gateway":{"id":"a&b"}})"},
        BadSeed{"SubUnknown",
                R"({"accounts":[{"mobile":"13800138000","subAccounts":["13900139000"]}]})"},
        BadSeed{"DeviceNoId",
                R"({"accounts":[{"mobile":"13800138000","devices":[{"method":"x"}]}]})"}),
    [](const auto& row) { return row.param.name; });

TEST_F(WorldTest, NewLogInEndsTheSessionsBefore) {
    Session& first = world_.openSession(main(), "tavrinlink", 32, "PC-1");
    // Copied, so that the check below doesn't reach through the first reference after another
    // session has been opened.
    const std::string firstSid = first.sid;
    Session& second = world_.openSession(main(), "tavrinlink", 32, "PC-2");
    EXPECT_NE(second.sid, firstSid);
    EXPECT_EQ(world_.validSession(firstSid), nullptr);
    EXPECT_NE(world_.validSession(second.sid), nullptr);
    EXPECT_EQ(second.secret.size(), 32u);
}

TEST_F(WorldTest, CurrentServiceIsTheNetworkPackageEndingLast) {
    Account& a = main();
    // Of the four packages, this one ends last but is left out for its type, and 301 has ended a
    // second ago. That leaves the seed's with 10 days and 201 with 20, so 201 wins.
    world_.addService(a, 401, now_ + 100 * kSecondsPerDay, false);  // type 3: never current
    world_.addService(a, 201, now_ + 20 * kSecondsPerDay, false);
    world_.addService(a, 301, now_ - 1, false);  // ended
    Service* current = world_.currentService(a);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->productId, 201);
    EXPECT_EQ(world_.userPackageType(a), 1);
    EXPECT_EQ(world_.shareLimit(a), 2);
    // One day past the end of 201. The package of type 3 still runs, yet there is no current
    // service and the type falls back to 0.
    now_ += 21 * kSecondsPerDay;
    EXPECT_EQ(world_.currentService(a), nullptr);
    EXPECT_EQ(world_.userPackageType(a), 0);
}

TEST_F(WorldTest, FulfilAddsTimeRestartsOrUpgrades) {
    Account& a = main();
    // Returns a reference to the order held by the world, so a test can set more fields before it
    // is fulfilled.
    auto order = [&](int productId, int timeAddType) -> Order& {
        Order& o = world_.addOrder();
        o.uid = a.uid;
        o.productId = productId;
        o.timeAddType = timeAddType;
        return o;
    };
    const std::int64_t end = a.services[0].endTime;
    Order& add = order(101, 1);
    world_.fulfil(add);
    // Type 1 adds to the time left: 10 days become 40.
    EXPECT_EQ(a.services[0].endTime, end + 30 * kSecondsPerDay);
    EXPECT_TRUE(add.done);

    world_.fulfil(order(101, 2));
    // Type 2 starts again from now: the 40 days left are replaced by 30, not raised to 70.
    EXPECT_EQ(a.services[0].endTime, now_ + 30 * kSecondsPerDay);

    Order& upgrade = order(201, 1);
    upgrade.upgrade = true;
    // Names the service to be replaced. The list stays at one entry, and its time restarts at 30
    // days and isn't added to the 30 left.
    upgrade.upgradeServiceId = a.services[0].serviceId;
    upgrade.autoPay = true;
    world_.fulfil(upgrade);
    ASSERT_EQ(a.services.size(), 1u);
    EXPECT_EQ(a.services[0].productId, 201);
    EXPECT_TRUE(a.services[0].autoPay);
    EXPECT_EQ(a.services[0].endTime, now_ + 30 * kSecondsPerDay);

    // The account holds no 301, so there is nothing to extend and a second service is added, with
    // one day from now.
    world_.fulfil(order(301, 1));
    ASSERT_EQ(a.services.size(), 2u);
    EXPECT_EQ(a.services[1].endTime, now_ + kSecondsPerDay);
}

TEST_F(WorldTest, DevicesAndTheGatewayMoveTogether) {
    Account& a = main();
    world_.bringOnline(a, Device{"PHONE", "Android", "", 0});
    world_.bringOnline(a, Device{"PC-1", "PC", "aa:bb", 0});
    EXPECT_TRUE(world_.macAuthorised("aa:bb"));
    ASSERT_EQ(a.online.size(), 2u);
    // The device was passed with since 0; the world fills in its own clock.
    EXPECT_EQ(a.online[0].since, now_);

    // The same MAC coming through for another device takes the first one off line.
    Account& b = *world_.accountByMobile("13900139000");
    // A MAC belongs to one device at a time, even across accounts.
    world_.bringOnline(b, Device{"PC-2", "PC", "aa:bb", 0});
    EXPECT_EQ(world_.onlineDevice(a, "PC-1"), nullptr);
    EXPECT_NE(world_.onlineDevice(b, "PC-2"), nullptr);

    world_.takeOffline(b, "PC-2", "bye");
    EXPECT_FALSE(world_.macAuthorised("aa:bb"));
    EXPECT_EQ(b.offlineMessages["PC-2"], "bye");
    world_.takeOffline(a, "PHONE", "");
    EXPECT_TRUE(a.online.empty());
    // Uses count because operator[] would itself create the entry whose absence is being checked.
    EXPECT_EQ(a.offlineMessages.count("PHONE"), 0u);
}

TEST_F(WorldTest, TicketsAreSingleUseAndExpire) {
    const std::string auth = world_.addTicket(false, 10001, "PC-1", "aa").token;
    // Asking for the wrong kind fails without using up the ticket, as the next line still gets it.
    EXPECT_FALSE(world_.takeTicket(auth, true).has_value());  // not a log-out ticket
    EXPECT_TRUE(world_.takeTicket(auth, false).has_value());
    EXPECT_FALSE(world_.takeTicket(auth, false).has_value());

    const std::string late = world_.addTicket(false, 10001, "PC-1", "aa").token;
    // One second past the lifetime, so the ticket is refused although it was never used.
    now_ += kTicketLifetimeSeconds + 1;
    EXPECT_FALSE(world_.takeTicket(late, false).has_value());
}

TEST_F(WorldTest, CodesAreSixDigitsAndTheLastOneIsFound) {
    world_.addVerification(CodePurpose::Signup, "13700137000", 0);
    const Verification& second = world_.addVerification(CodePurpose::Signup, "13700137000", 0);
    const Verification* last = world_.lastVerificationFor("13700137000");
    ASSERT_NE(last, nullptr);
    // Two codes exist for this number, and the lookup must give the later one.
    EXPECT_EQ(last->id, second.id);
    EXPECT_EQ(last->code.size(), 6u);
    EXPECT_EQ(last->code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(world_.lastVerificationFor("13600136000"), nullptr);
}

TEST_F(WorldTest, DumpShowsStateWithoutPasswords) {
    const Json::Value dump = world_.dump();
    ASSERT_EQ(dump["accounts"].size(), 2u);
    EXPECT_EQ(dump["accounts"][0]["mobile"].asString(), "13800138000");
    // The dump shows 5000 cents as 50.0.
    EXPECT_DOUBLE_EQ(dump["accounts"][0]["balance"].asDouble(), 50.0);
    EXPECT_FALSE(dump["accounts"][0].isMember("password"));
}

}  // namespace
}  // namespace tvl::sim
