// The network host's handlers, driven directly: sync, device status, start and stop, sharing.
#include <gtest/gtest.h>

#include "tests/simulator/sim_test_support.h"
#include "tools/simulator/form.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {
namespace {

using testing::ApiTest;
using testing::ClientSession;
using testing::Seal;

// The port 40000 has to equal world_.topology.gatewayPort, which the ApiTest constructor sets, and
// the MAC is the one the tests later pass to macAuthorised. Tests append "&off_client=..." to this
// string, so it must keep ending inside its query.
constexpr const char* kStart =
    "/api/client/startnetwork?gw_id=TavrinGW01&gw_address=127.0.0.1&gw_port=40000"
    "&mac=00:11:22:33:44:55";

// Splits going on line into its two halves: net() sends the signed client call, and authorise()
// plays the gateway's part straight on world_, so no socket or listening port is needed.
class NetworkApiTest : public ApiTest {
protected:
    // The answer's "status" field carries the result. The HTTP status is already checked to be 200
    // inside call(), for refusals as well.
    Json::Value net(const ClientSession& s, const std::string& method, const std::string& target,
                    const std::string& body = {}) {
        return signedCall(s, HostRole::Network, method, target, body);
    }
    // What the gateway does with the authorisation URL's ticket.
    void authorise(const std::string& url) {
        // The +6 skips the length of "token=", and everything after it is taken, so the token must
        // be the last parameter: "/auth?token=abc" gives "abc".
        const std::string token = url.substr(url.find("token=") + 6);
        const auto ticket = world_.takeTicket(token, false);
        // An ASSERT here leaves only this helper, not the test that called it; the caller's own
        // expectations about the device then run against an unchanged world.
        ASSERT_TRUE(ticket.has_value());
        // The device is built from the ticket and not from the test, so later checks on the client
        // id and MAC prove that the start call stored them in the ticket.
        world_.bringOnline(*world_.accountByUid(ticket->uid),
                           Device{ticket->clientId, "PC", ticket->mac, 0});
    }
};

TEST_F(NetworkApiTest, SyncLoginShowsTheNoticeOnlyWhenThereIsOne) {
    // One sealed body serves both accepted calls below, and its name must be the mobile of the
    // session that sends it.
    const auto sealed = Seal("name=13800138000&password=secret1&device=32&nonce=1&app=tavrinlink");
    const auto s = login("13800138000", "secret1");
    Json::Value v = net(s, "POST", "/api/client/synclogin", sealed.body);
    EXPECT_EQ(v["status"].asInt(), 200);
    // This reply has no "success" member, unlike the log-in reply, where ApiTest::login expects it
    // to be true.
    EXPECT_FALSE(v.isMember("success"));
    EXPECT_FALSE(v["data"]["showmsg"].asBool());
    // account() returns a reference into world_, so the notice is visible to the handler on the
    // very next call.
    account("13800138000").loginNotice = "welcome";
    v = net(s, "POST", "/api/client/synclogin", sealed.body);
    EXPECT_TRUE(v["data"]["showmsg"].asBool());
    EXPECT_EQ(v["data"]["msg"].asString(), "welcome");
    // A body naming someone else, or none that opens, is refused.
    EXPECT_EQ(net(s, "POST", "/api/client/synclogin",
                  Seal("name=13900139000&password=secret2").body)["status"]
                  .asInt(),
              400);
    EXPECT_EQ(net(s, "POST", "/api/client/synclogin", "garbage")["status"].asInt(), 400);
}

// The caller is PC-0001 but only PHONE-1 is on line. This separates the account-wide device list,
// which has one entry, from netstatus, which speaks of the calling device and stays 0.
TEST_F(NetworkApiTest, StatusListsDevicesAndTheLimit) {
    const auto s = login("13800138000", "secret1");
    world_.bringOnline(account("13800138000"), Device{"PHONE-1", "Android手机", "", 0});
    const Json::Value v = net(s, "GET", "/api/client/networkstatus");
    ASSERT_EQ(v["status"].asInt(), 200);
    // The limit is the maxDevices value of this account in TestSeed.
    EXPECT_EQ(v["data"]["maxdevicecount"].asInt(), 2);
    ASSERT_EQ(v["data"]["onlinedevices"].size(), 1u);
    EXPECT_EQ(v["data"]["onlinedevices"][0]["clientId"].asString(), "PHONE-1");
    EXPECT_EQ(v["data"]["onlinedevices"][0]["method"].asString(), "Android手机");
    EXPECT_EQ(v["data"]["netstatus"].asInt(), 0);
    EXPECT_FALSE(v["data"].isMember("offlinemsg"));
}

// Follows one device through the whole cycle. Starting only hands out a URL with a ticket, so
// netstatus is still 0 after it; it turns 1 when the ticket is redeemed.
TEST_F(NetworkApiTest, StartAuthoriseStatusStop) {
    const auto s = login("13800138000", "secret1");
    const Json::Value start = net(s, "GET", kStart);
    ASSERT_EQ(start["status"].asInt(), 200) << WriteJson(start);
    const std::string url = start["data"]["url"].asString();
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that leaves the changing token out.
    EXPECT_EQ(url.rfind("http://127.0.0.1:40000/auth?token=", 0), 0u) << url;
    EXPECT_EQ(net(s, "GET", "/api/client/networkstatus")["data"]["netstatus"].asInt(), 0);
    authorise(url);
    EXPECT_TRUE(world_.macAuthorised("00:11:22:33:44:55"));
    EXPECT_EQ(net(s, "GET", "/api/client/networkstatus")["data"]["netstatus"].asInt(), 1);

    const Json::Value stop = net(s, "GET", "/api/client/stopnetwork");
    ASSERT_EQ(stop["status"].asInt(), 200);
    // The stop call likewise answers with a gateway URL, this time for /logout with its own token.
    EXPECT_EQ(stop["data"]["url"].asString().rfind("http://127.0.0.1:40000/logout?token=", 0), 0u);
}

// Logging in does not put the device on line, so a stop straight after it has nothing to end and
// must say so in the message.
TEST_F(NetworkApiTest, StopWhenNotOnLineIs403) {
    const auto s = login("13800138000", "secret1");
    const Json::Value v = net(s, "GET", "/api/client/stopnetwork");
    EXPECT_EQ(v["status"].asInt(), 403);
    EXPECT_FALSE(v["message"].asString().empty());
}

// ApiTest derives from plain ::testing::Test, so the parameter support is mixed in here with
// WithParamInterface instead of TestWithParam.
class StartGatewayValuesTest : public NetworkApiTest,
                               public ::testing::WithParamInterface<const char*> {};

// Every case must give the same status and message, so the answer does not tell which value was
// wrong.
TEST_P(StartGatewayValuesTest, WrongOrEmptyValuesAreRefused) {
    const auto s = login("13800138000", "secret1");
    const Json::Value v = net(s, "GET", GetParam());
    EXPECT_EQ(v["status"].asInt(), 400);
    EXPECT_EQ(v["message"].asString(), "网关信息错误");
}

// The first two cases have all values empty or absent. The other three each change one value of
// kStart: the gateway id, the port (1 instead of 40000) or the MAC.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartGatewayValuesTest,
    ::testing::Values("/api/client/startnetwork?gw_id=&gw_address=&gw_port=&mac=",
                      "/api/client/startnetwork",
                      "/api/client/startnetwork?gw_id=OTHER&gw_address=127.0.0.1&gw_port=40000"
                      "&mac=00:11:22:33:44:55",
                      "/api/client/startnetwork?gw_id=TavrinGW01&gw_address=127.0.0.1"
                      "&gw_port=1&mac=00:11:22:33:44:55",
                      "/api/client/startnetwork?gw_id=TavrinGW01&gw_address=127.0.0.1"
                      "&gw_port=40000&mac="));

// "%3A" is an escaped colon. The handler has to work with the decoded value, or the lookup with
// plain colons at the end would find nothing.
TEST_F(NetworkApiTest, EscapedMacIsTheSameMac) {
    const auto s = login("13800138000", "secret1");
    const Json::Value v = net(s, "GET",
                              "/api/client/startnetwork?gw_id=TavrinGW01&gw_address=127.0.0.1"
                              "&gw_port=40000&mac=00%3A11%3A22%3A33%3A44%3A55");
    ASSERT_EQ(v["status"].asInt(), 200);
    authorise(v["data"]["url"].asString());
    EXPECT_TRUE(world_.macAuthorised("00:11:22:33:44:55"));
}

// Two phones fill the limit of 2. The named one goes off line during the start call itself, before
// any authorisation, which is why one device is left and the PC is not yet listed.
TEST_F(NetworkApiTest, KickNamesTheDeviceThatGoesOffLine) {
    Account& a = account("13800138000");
    world_.bringOnline(a, Device{"PHONE-1", "Android", "", 0});
    world_.bringOnline(a, Device{"PHONE-2", "iPhone", "", 0});
    const auto s = login("13800138000", "secret1");
    const Json::Value status = net(s, "GET", "/api/client/networkstatus");
    EXPECT_EQ(status["data"]["onlinedevices"].size(), 2u);

    // An unknown name is refused before anything changes: the next call can still find and kick
    // PHONE-2, and PHONE-1 stays.
    EXPECT_EQ(net(s, "GET", std::string(kStart) + "&off_client=NOPE")["status"].asInt(), 404);
    const Json::Value start = net(s, "GET", std::string(kStart) + "&off_client=PHONE-2");
    ASSERT_EQ(start["status"].asInt(), 200);
    ASSERT_EQ(a.online.size(), 1u);
    // The device that was not named stays, although it is the older one; a name overrides the
    // oldest-first choice tested below.
    EXPECT_EQ(a.online[0].clientId, "PHONE-1");
    // The kicked device learns why on its next poll.
    EXPECT_EQ(a.offlineMessages["PHONE-2"], "您的设备已被其他设备挤下线");
}

// The online list is kept in order of arrival. With PHONE-1 and PHONE-2 on line, a start and
// authorise for PC-0001 drops PHONE-1 from the front and leaves PHONE-2, PC-0001.
TEST_F(NetworkApiTest, AtTheLimitWithoutANameTheOldestMakesRoom) {
    Account& a = account("13800138000");
    world_.bringOnline(a, Device{"PHONE-1", "Android", "", 0});
    world_.bringOnline(a, Device{"PHONE-2", "iPhone", "", 0});
    const auto s = login("13800138000", "secret1");
    const Json::Value start = net(s, "GET", kStart);
    ASSERT_EQ(start["status"].asInt(), 200);
    authorise(start["data"]["url"].asString());
    ASSERT_EQ(a.online.size(), 2u);
    EXPECT_EQ(a.online[0].clientId, "PHONE-2");
    EXPECT_EQ(a.online[1].clientId, "PC-0001");
}

// The message belongs to the account and client id, and reading it does not use it up, so a client
// that misses one poll still learns the reason.
TEST_F(NetworkApiTest, OfflineMessageIsSentUntilTheNextStart) {
    const auto s = login("13800138000", "secret1");
    authorise(net(s, "GET", kStart)["data"]["url"].asString());
    world_.takeOffline(account("13800138000"), "PC-0001", "余额不足,已下线");
    // The second poll is the point of the loop: a handler that cleared the message on reading
    // would pass the first and fail here.
    for (int poll = 0; poll < 2; ++poll) {
        const Json::Value v = net(s, "GET", "/api/client/networkstatus");
        EXPECT_EQ(v["data"]["offlinemsg"].asString(), "余额不足,已下线");
        EXPECT_EQ(v["data"]["netstatus"].asInt(), 0);
    }
    // Taking a device off line also withdraws its MAC, so the gateway side no longer lets it
    // through.
    EXPECT_FALSE(world_.macAuthorised("00:11:22:33:44:55"));
    // The start call alone clears the message; its ticket is deliberately never redeemed here.
    net(s, "GET", kStart);
    EXPECT_FALSE(net(s, "GET", "/api/client/networkstatus")["data"].isMember("offlinemsg"));
}

// In TestSeed the first account has a service for product 101 and the second has none, so the same
// request gives 200 for one and 402 for the other.
TEST_F(NetworkApiTest, RequirePackageRefusesAccountsWithoutOne) {
    world_.requirePackage = true;
    const auto without = login("13900139000", "secret2", "PC-B");
    EXPECT_EQ(net(without, "GET", kStart)["status"].asInt(), 402);
    const auto with = login("13800138000", "secret1");
    EXPECT_EQ(net(with, "GET", kStart)["status"].asInt(), 200);
}

TEST_F(NetworkApiTest, StartWithoutClientIdIsRefused) {
    auto s = login("13800138000", "secret1");
    // Cleared after the log-in, so uid, sid and secret still make an accepted token. The answer is
    // therefore 400 for the missing client id and not 401.
    s.clientId = "";
    EXPECT_EQ(net(s, "GET", kStart)["status"].asInt(), 400);
}

TEST_F(NetworkApiTest, EveryNetworkCallNeedsAnAcceptedToken) {
    // The POST entries are sent without a body and stopnetwork without a device on line, yet all
    // expect 401: the token check must come before the checks that would give 400 or 403.
    const char* paths[][2] = {{"POST", "/api/client/synclogin"},
                              {"GET", "/api/client/networkstatus"},
                              {"GET", kStart},
                              {"GET", "/api/client/stopnetwork"},
                              {"POST", "/api/client/mysharepackageInfo"},
                              {"POST", "/api/client/validbindshareuser"},
                              {"POST", "/api/client/bindshareuser"},
                              {"POST", "/api/client/unbindshareuser"}};
    for (const auto& p : paths) {
        // Uses call() and not net(), so no Authorization header goes out.
        const Json::Value v = call(HostRole::Network, p[0], p[1]);
        EXPECT_EQ(v["status"].asInt(), 401) << p[1];
        EXPECT_EQ(v["message"].asString(), "用户验证失败") << p[1];
    }
}

// ---- shared sub-accounts ----

class ShareApiTest : public NetworkApiTest {
protected:
    // Adds three accounts without a package, enough to go past the limit, and gives the main
    // account product 201, which TestSeed marks as shareable with a shareLimit of 2.
    ShareApiTest() {
        world_.addAccount("13700137000", "secret3");
        world_.addAccount("13600136000", "secret4");
        world_.addAccount("13500135000", "secret5");
        world_.addService(account("13800138000"), 201, now_ + 30 * kSecondsPerDay, false);
        main_ = login("13800138000", "secret1");
    }
    // Runs both steps of binding: ask for a code, then send it back with its id. A refusal of the
    // first step is returned as it is, so a test sees one status whichever step refused.
    Json::Value bind(const std::string& mobile) {
        const Json::Value code =
            net(main_, "POST", "/api/client/validbindshareuser", "mobile=" + mobile);
        if (code["status"].asInt() != 200) {
            return code;
        }
        // The id comes from the first reply but the code from the world, as the code goes to the
        // sub-account's mobile and not to the caller.
        return net(main_, "POST", "/api/client/bindshareuser",
                   "mobile=" + mobile + "&validid=" + code["data"]["id"].asString() +
                       "&validcode=" + lastCode(mobile));
    }
    ClientSession main_;
};

TEST_F(ShareApiTest, MainAccountWithoutSubAccounts) {
    const Json::Value v = net(main_, "POST", "/api/client/mysharepackageInfo");
    ASSERT_EQ(v["status"].asInt(), 200);
    // The tests below show the three values: 1 for the holder of a sharing package, 2 for a bound
    // sub-account and 0 for an account with neither.
    EXPECT_EQ(v["data"]["userPackageType"].asInt(), 1);
    EXPECT_EQ(v["data"]["shareCount"].asInt(), 0);
    EXPECT_EQ(v["data"]["shareuserlist"].size(), 0u);
}

TEST_F(ShareApiTest, BindTwoThenTheThirdIsRefused) {
    EXPECT_EQ(bind("13900139000")["status"].asInt(), 200);
    EXPECT_EQ(bind("13700137000")["status"].asInt(), 200);
    // The account exists and is unbound, so only the limit of 2 can cause this refusal.
    EXPECT_EQ(bind("13600136000")["status"].asInt(), 403);
    const Json::Value v = net(main_, "POST", "/api/client/mysharepackageInfo");
    ASSERT_EQ(v["data"]["shareuserlist"].size(), 2u);
    EXPECT_EQ(v["data"]["shareuserlist"][0]["childMobile"].asString(), "13900139000");
    EXPECT_EQ(v["data"]["shareuserlist"][0]["childUid"].asInt(), 10002);

    // The binding is also visible from the other side: the sub-account sees the main account's
    // mobile.
    const auto child = login("13900139000", "secret2", "PC-C");
    const Json::Value sub = net(child, "POST", "/api/client/mysharepackageInfo");
    EXPECT_EQ(sub["data"]["userPackageType"].asInt(), 2);
    EXPECT_EQ(sub["data"]["main_info"].asString(), "13800138000");
}

TEST_F(ShareApiTest, CodeRequestRefusals) {
    EXPECT_EQ(bind("13800138000")["status"].asInt(), 400);  // oneself
    EXPECT_EQ(bind("13400134000")["status"].asInt(), 404);  // not registered
    EXPECT_EQ(bind("1340013400")["status"].asInt(), 400);   // not a mobile number
    EXPECT_EQ(bind("13900139000")["status"].asInt(), 200);
    EXPECT_EQ(bind("13900139000")["status"].asInt(), 409);  // bound already
    // Without a sharing package there is nothing to share.
    const auto plain = login("13700137000", "secret3", "PC-D");
    // The number asked for is registered and free, so the 403 comes from the caller's missing
    // package.
    EXPECT_EQ(net(plain, "POST", "/api/client/validbindshareuser", "mobile=13600136000")["status"]
                  .asInt(),
              403);
    EXPECT_EQ(
        net(plain, "POST", "/api/client/mysharepackageInfo")["data"]["userPackageType"].asInt(), 0);
}

TEST_F(ShareApiTest, BindNeedsTheRightIdAndCode) {
    const Json::Value code =
        net(main_, "POST", "/api/client/validbindshareuser", "mobile=13900139000");
    ASSERT_EQ(code["status"].asInt(), 200);
    const std::string id = code["data"]["id"].asString();
    const std::string right = lastCode("13900139000");
    // Guarantees a code that differs from the real one: if the real code is "000000", "111111" is
    // sent instead.
    const std::string wrong = right == "000000" ? "111111" : "000000";
    EXPECT_EQ(net(main_, "POST", "/api/client/bindshareuser",
                  "mobile=13900139000&validid=" + id + "&validcode=" + wrong)["status"]
                  .asInt(),
              400);
    EXPECT_EQ(net(main_, "POST", "/api/client/bindshareuser",
                  "mobile=13700137000&validid=" + id + "&validcode=" + right)["status"]
                  .asInt(),
              400);  // the code was sent for another number
    // Must come last: it shows that the two failed tries did not use up the id or the code.
    EXPECT_EQ(net(main_, "POST", "/api/client/bindshareuser",
                  "mobile=13900139000&validid=" + id + "&validcode=" + right)["status"]
                  .asInt(),
              200);
    EXPECT_EQ(account("13900139000").mainUid, 10001);
}

TEST_F(ShareApiTest, UnbindFromEitherSide) {
    ASSERT_EQ(bind("13900139000")["status"].asInt(), 200);
    ASSERT_EQ(bind("13700137000")["status"].asInt(), 200);
    // No sub-account has the uid 99; the next call, with uid 10002 from TestSeed, succeeds.
    EXPECT_EQ(net(main_, "POST", "/api/client/unbindshareuser", "child_uid=99")["status"].asInt(),
              404);
    EXPECT_EQ(
        net(main_, "POST", "/api/client/unbindshareuser", "child_uid=10002")["status"].asInt(),
        200);
    EXPECT_EQ(account("13900139000").mainUid, 0);
    // The sub-account leaves by naming itself.
    const auto child = login("13700137000", "secret3", "PC-E");
    // This account was added by the fixture without a fixed uid, so the number is read back and
    // not written out.
    const int childUid = account("13700137000").uid;
    EXPECT_EQ(net(child, "POST", "/api/client/unbindshareuser",
                  "child_uid=" + std::to_string(childUid))["status"]
                  .asInt(),
              200);
    // Both ways of unbinding must also clear the main account's list, not just mainUid on the
    // sub-account.
    EXPECT_TRUE(account("13800138000").children.empty());
}

}  // namespace
}  // namespace tvl::sim
