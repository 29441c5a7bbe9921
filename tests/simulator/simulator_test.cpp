// The simulator over loopback: its endpoints file, the HTTP hosts, fault injection, the admin
// interface, and requests in parallel.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/service/crypto/crypto.h"
#include "tests/simulator/live_sim.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {
namespace {

using namespace testing;

// Returns the key/value pairs of one section. Each line is split at its first '=', so a base64
// value ending in "==" comes back whole. Nothing is trimmed, and a repeated key keeps its last
// value. A file that can't be opened gives an empty map, which the callers' at() then turns into
// an exception that fails the test.
std::map<std::string, std::string> ReadIniSection(const std::filesystem::path& path,
                                                  const std::string& section) {
    std::ifstream in(path);
    std::map<std::string, std::string> values;
    std::string line;
    std::string current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            // For "[endpoints]" the ']' is at index 10, so 9 characters are taken from index 1:
            // "endpoints". Pairs before the wanted header, or after the next one, are skipped
            // because current differs.
            current = line.substr(1, line.find(']') - 1);
        } else if (current == section && line.find('=') != std::string::npos) {
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return values;
}

using SimulatorTest = LiveSimTest;

TEST_F(SimulatorTest, EndpointsFileNamesEveryHostAndTheKey) {
    // Compares the file with the ports the running simulator reports, since those are picked at
    // start and can't be written into the test as constants.
    const auto ep = ReadIniSection(dir_.path() / "endpoints.ini", "endpoints");
    EXPECT_EQ(ep.at("accountHost"), "127.0.0.1:" + std::to_string(port(HostId::Account)));
    EXPECT_EQ(ep.at("networkHost"), "127.0.0.1:" + std::to_string(port(HostId::Network)));
    EXPECT_EQ(ep.at("billingHost"), "127.0.0.1:" + std::to_string(port(HostId::Billing)));
    EXPECT_EQ(ep.at("analyticsHost"), "127.0.0.1:" + std::to_string(port(HostId::Analytics)));
    EXPECT_EQ(ep.at("configHost"), "127.0.0.1:" + std::to_string(port(HostId::Config)));
    EXPECT_EQ(ep.at("probeUrl"), "http://127.0.0.1:" + std::to_string(port(HostId::Gateway)) + "/");
    EXPECT_EQ(ep.at("servicePublicKey"), SharedKey().publicKeyBase64());
    EXPECT_EQ(ep.at("passwordKeyText"), "c2dfcKekoS2xTADcaZ8hXT==");
    const std::string radio = (dir_.path() / "radio.json").string();
    // The part after "sim:" is a path, and the same file is read back below, so the backend named
    // to the client and the simulator's radio state are one file.
    EXPECT_EQ(ep.at("wlanBackend"), "sim:" + radio);
    const auto extra = ReadIniSection(dir_.path() / "endpoints.ini", "simulator");
    EXPECT_EQ(extra.at("adminUrl"), "http://127.0.0.1:" + std::to_string(sim_->adminPort()));
    // The seed's radio environment is in the shared file.
    const RadioEnvironment env = ReadRadioFile(radio);
    EXPECT_TRUE(env.adapter);
    // An ASSERT, because the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(env.networks.size(), 2u);
    EXPECT_EQ(env.networks[0].ssid, "Tavrin-Free");
}

TEST_F(SimulatorTest, EveryHostAnswersOnItsOwnPort) {
    // A set drops duplicates, so two hosts sharing a port would make it smaller than kHostCount +
    // 1, the extra one being the admin port.
    std::set<std::uint16_t> ports;
    for (std::size_t i = 0; i < kHostCount; ++i) {
        // The cast relies on HostId values running from 0 to kHostCount - 1 without gaps.
        ports.insert(port(static_cast<HostId>(i)));
    }
    ports.insert(sim_->adminPort());
    EXPECT_EQ(ports.size(), kHostCount + 1);
    // The config host must hand out the port Node1 really listens on, as that is how a client gets
    // from the configuration to a node.
    EXPECT_EQ(JsonOf(Http(port(HostId::Config), "GET", "/api/network/get_cfgserver")
                         .body)["server_ips"][0]["server_port"]
                  .asInt(),
              port(HostId::Node1));
    EXPECT_EQ(
        JsonOf(Http(port(HostId::Node2), "GET", "/api/network/get_node_cfg").body)["proxy_node"]
            .asString(),
        "node-b");
    EXPECT_EQ(Http(port(HostId::Billing), "GET", "/nothing").status, 404);
}

TEST_F(SimulatorTest, PostWithoutBodyOrLengthIsAnsweredAtOnce) {
    // The share-info call is a POST with neither body nor Content-Length.
    const auto s = login("13800138000", "secret1");
    // A host that waited for a body or a length would leave this exchange hanging until the time
    // limit, so the limit is what turns such a wait into a failure.
    const auto raw = RawExchange(
        port(HostId::Network),
        RequestBytes("POST", "/api/client/mysharepackageInfo", SignedHeaders(s), {}, false), 3000);
    ASSERT_TRUE(raw.has_value());
    const HttpReply reply = ParseReply(*raw);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(JsonOf(reply.body)["status"].asInt(), 200);
    EXPECT_EQ(JsonOf(reply.body)["data"]["userPackageType"].asInt(), 0);
}

TEST_F(SimulatorTest, AnswersAreCompactUtf8Json) {
    // Sent without session headers. The refusal shows only in the body's status 401, while the
    // HTTP status stays 200, so callers have to look at both.
    const HttpReply reply = Http(port(HostId::Network), "GET", "/api/client/networkstatus");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.head.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
    EXPECT_EQ(reply.body, "{\"message\":\"用户验证失败\",\"status\":401}");
}

TEST_F(SimulatorTest, GarbageDoesNotStopTheHosts) {
    // In turn: an empty request, a line that is no request line, a length that is no number, a
    // signed call without its signature headers, and a complete 5-byte body of broken percent
    // escapes.
    const char* junk[] = {"\r\n\r\n", "GARBAGE\r\n\r\n",
                          "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n",
                          "GET /v2/api/user/valid HTTP/1.1\r\nHost: x\r\n\r\n",
                          "POST /v2/api/user/login HTTP/1.1\r\nContent-Length: 5\r\n\r\n%%%%%"};
    for (const char* bytes : junk) {
        // The answers are ignored, as any reply or none will do. The short time limit keeps a host
        // that waits for more bytes from holding up the loop.
        RawExchange(port(HostId::Account), bytes, 300);
        RawExchange(port(HostId::Gateway), bytes, 300);
    }
    // A well-formed request afterwards shows that the account host still serves and still gives
    // its normal answer.
    EXPECT_EQ(JsonOf(Http(port(HostId::Account), "POST", "/v2/api/user/valid", {},
                          "mobile=13700137000&type=1")
                         .body)["status"]
                  .asInt(),
              200);
}

// ---- faults ----

struct FaultCase {
    // Becomes the last part of the test's name, so it may hold only characters that GoogleTest
    // allows there, and must be unique in the table.
    const char* name;
    // Kept without the host so that the test body can aim every row at the same one.
    const char* fault;  // JSON without "host"
    int httpStatus;     // -1: no complete head
    // True when the connection ends before the whole announced body has come.
    bool closedEarly;
    // Whether the body that did arrive parses as JSON.
    bool jsonBody;
};

// LiveSimTest already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base class.
class HostFaultTest : public LiveSimTest, public ::testing::WithParamInterface<FaultCase> {};

// Sets one fault on the config host, makes one request, and compares status, early close and body
// with the row. It then clears the faults and asks again, so a fault that outlived its clearing
// fails here too.
TEST_P(HostFaultTest, ShapesTheAnswer) {
    Json::Value fault = JsonOf(GetParam().fault);
    fault["host"] = "config";
    adminJson("POST", "/admin/faults", WriteJson(fault));
    const HttpReply reply = Http(port(HostId::Config), "GET", "/api/network/get_cfgserver");
    EXPECT_EQ(reply.status, GetParam().httpStatus) << reply.raw;
    EXPECT_EQ(reply.closedEarly, GetParam().closedEarly) << reply.raw;
    Json::Value parsed;
    EXPECT_EQ(ParseJson(reply.body, parsed), GetParam().jsonBody) << reply.body;
    // Cleared, the host answers normally again.
    adminJson("POST", "/admin/faults/clear", "{}");
    // This host reports success as status 0 in its JSON, unlike the account host, which uses 200.
    EXPECT_EQ(JsonOf(Http(port(HostId::Config), "GET", "/api/network/get_cfgserver").body)["status"]
                  .asInt(),
              0);
}

// The status faults keep a JSON body. "Malformed" spoils only the body and still ends properly,
// while "Truncated" sends a good head with 200 and then cuts the body off, which is why only that
// row expects an early close.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostFaultTest,
    ::testing::Values(FaultCase{"Status500", R"({"status": 500})", 500, false, true},
                      FaultCase{"Status302", R"({"status": 302, "location": "/elsewhere"})", 302,
                                false, true},
                      FaultCase{"Malformed", R"({"malformed": true})", 200, false, false},
                      FaultCase{"Truncated", R"({"truncate": true})", 200, true, false},
                      FaultCase{"Slow", R"({"delayMs": 150})", 200, false, true}),
    [](const auto& row) { return row.param.name; });

TEST_F(SimulatorTest, SlowHostAnswersNoSoonerThanItsDelay) {
    adminJson("POST", "/admin/faults", R"({"host": "node1", "delayMs": 300})");
    // Taken before the request on a steady clock, so that changes to the system time can't distort
    // the measurement. Only a lower limit is checked; an upper one would fail on a loaded machine.
    const auto begin = std::chrono::steady_clock::now();
    const HttpReply reply = Http(port(HostId::Node1), "GET", "/api/network/get_node_cfg");
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(300));
    EXPECT_EQ(JsonOf(reply.body)["proxy_node"].asString(), "node-a");
}

TEST_F(SimulatorTest, DownHostRefusesConnectionsUntilUp) {
    // Remembered before the host goes down, because clients keep the address they were given and
    // the host has to come back on the same port.
    const std::uint16_t node = port(HostId::Node1);
    adminJson("POST", "/admin/faults", R"({"host": "node1", "down": true})");
    // No value means that no connection was made, which differs from a host that accepts and then
    // answers with an error.
    EXPECT_FALSE(RawExchange(node, "GET / HTTP/1.1\r\n\r\n").has_value());
    EXPECT_TRUE(adminJson("GET", "/admin/faults")["faults"]["node1"]["down"].asBool());
    // The other node still answers.
    EXPECT_EQ(Http(port(HostId::Node2), "GET", "/api/network/get_node_cfg").status, 200);
    // Naming a host clears that host's faults; the "{}" used elsewhere names none.
    adminJson("POST", "/admin/faults/clear", R"({"host": "node1"})");
    EXPECT_EQ(port(HostId::Node1), node);
    EXPECT_EQ(Http(node, "GET", "/api/network/get_node_cfg").status, 200);
}

TEST_F(SimulatorTest, FaultCountAndPathLimitWhatIsHit) {
    // The count starts at 2. The product path doesn't match and leaves it at 2, the two credit
    // calls get 503 and bring it to 0, and the third credit call gets 200.
    adminJson("POST", "/admin/faults",
              R"({"host": "billing", "status": 503, "count": 2, "path": "/api2/user"})");
    const auto s = login("13800138000", "secret1");
    // Another path of the host is not hit and uses up nothing.
    EXPECT_EQ(signedGet(s, HostId::Billing, "/api2/product/user/all").status, 200);
    EXPECT_EQ(signedGet(s, HostId::Billing, "/api2/user/credit").status, 503);
    EXPECT_EQ(signedGet(s, HostId::Billing, "/api2/user/credit").status, 503);
    EXPECT_EQ(signedGet(s, HostId::Billing, "/api2/user/credit").status, 200);
    // A used-up fault is removed from the list, not kept with a count of zero.
    EXPECT_FALSE(adminJson("GET", "/admin/faults")["faults"].isMember("billing"));
}

TEST_F(SimulatorTest, BadFaultsAreRefused) {
    // One mistake per body: an unknown host, a number that is no HTTP status, a negative delay, a
    // count that could never hit, and text that isn't JSON.
    const char* bodies[] = {
        R"({"host": "nowhere", "status": 500})", R"({"host": "account", "status": 42})",
        R"({"host": "account", "delayMs": -1})", R"({"host": "account", "count": 0})", "not json"};
    for (const char* body : bodies) {
        EXPECT_EQ(admin("POST", "/admin/faults", body).status, 400) << body;
    }
}

// ---- admin interface ----

TEST_F(SimulatorTest, SmsCodeIsReadableThroughTheAdminInterface) {
    // Before a code has been asked for there is nothing to show, and the answer is 404, not an
    // empty object.
    EXPECT_EQ(admin("GET", "/admin/sms?mobile=13700137000").status, 404);
    const Json::Value code = JsonOf(
        Http(port(HostId::Account), "POST", "/v2/api/user/valid", {}, "mobile=13700137000&type=1")
            .body);
    const Json::Value sms = adminJson("GET", "/admin/sms?mobile=13700137000");
    // The ids must match, which ties the code read here to the request just made and not to some
    // other one for the same number.
    EXPECT_EQ(sms["id"].asString(), code["data"]["id"].asString());
    EXPECT_EQ(sms["code"].asString().size(), 6u);
    EXPECT_EQ(sms["purpose"].asString(), "signup");
}

TEST_F(SimulatorTest, AdminSetsBalancesCardsAndServices) {
    adminJson("POST", "/admin/balance",
              R"({"mobile": "13800138000", "balance": 12.5, "arrears": 3})");
    adminJson("POST", "/admin/cards", R"({"code": "98765432109876543210", "amount": 100})");
    adminJson("POST", "/admin/services",
              R"({"mobile": "13900139000", "productId": 201, "days": 5})");
    // The admin changes come first and the log-in after them, so the values read below are seen
    // through an ordinary client session.
    const auto s = login("13800138000", "secret1");
    EXPECT_DOUBLE_EQ(
        JsonOf(signedGet(s, HostId::Account, "/v2/api/payment/my").body)["data"]["balance"]
            .asDouble(),
        12.5);
    EXPECT_DOUBLE_EQ(
        JsonOf(signedGet(s, HostId::Billing, "/api2/user/credit").body)["data"]["arrears"]
            .asDouble(),
        3.0);
    // The card code travels as "key=<code>" in base64 inside the extra field of the sealed form.
    // It has to be the code registered above, or there is no card to redeem.
    const Sealed deposit =
        Seal("amount=0.00&way=2&extra=" + tvl::service::Base64Encode("key=98765432109876543210"));
    EXPECT_EQ(JsonOf(Http(port(HostId::Account), "POST", "/v2/api/payment/deposit",
                          SignedHeaders(s), deposit.body)
                         .body)["status"]
                  .asInt(),
              200);
    // This account was given product 201 through the admin interface, and that package is what
    // makes userPackageType 1 here.
    const auto other = login("13900139000", "secret2", "PC-B");
    EXPECT_EQ(JsonOf(Http(port(HostId::Network), "POST", "/api/client/mysharepackageInfo",
                          SignedHeaders(other))
                         .body)["data"]["userPackageType"]
                  .asInt(),
              1);
    // A well-formed number without an account gives 404, whereas a value that is out of range or
    // too short gives 400.
    EXPECT_EQ(admin("POST", "/admin/balance", R"({"mobile": "10000000000", "balance": 1})").status,
              404);
    EXPECT_EQ(admin("POST", "/admin/balance", R"({"mobile": "13800138000", "balance": -1})").status,
              400);
    EXPECT_EQ(admin("POST", "/admin/cards", R"({"code": "123", "amount": 1})").status, 400);
}

TEST_F(SimulatorTest, AdminPutsDevicesOnLineAndSetsOfflineMessages) {
    const auto s = login("13800138000", "secret1");
    adminJson("POST", "/admin/devices",
              R"({"mobile": "13800138000", "clientId": "PHONE-1", "method": "Android手机"})");
    adminJson("POST", "/admin/devices",
              R"({"mobile": "13800138000", "clientId": "PHONE-2", "method": "iPhone"})");
    Json::Value status =
        JsonOf(signedGet(s, HostId::Network, "/api/client/networkstatus").body)["data"];
    EXPECT_EQ(status["onlinedevices"].size(), 2u);
    // Devices are listed in the order in which they came on line, so index 1 is PHONE-2.
    EXPECT_EQ(status["onlinedevices"][1]["method"].asString(), "iPhone");
    adminJson("POST", "/admin/devices/remove",
              R"({"mobile": "13800138000", "clientId": "PHONE-1"})");
    // Offline messages are kept per client id. The session asking below has to be the one of
    // PC-0001 to be shown this text.
    adminJson("POST", "/admin/offline-message",
              R"({"mobile": "13800138000", "clientId": "PC-0001", "message": "已欠费"})");
    status = JsonOf(signedGet(s, HostId::Network, "/api/client/networkstatus").body)["data"];
    EXPECT_EQ(status["onlinedevices"].size(), 1u);
    EXPECT_EQ(status["offlinemsg"].asString(), "已欠费");
    // An empty message deletes the entry: the member is then missing from the answer, not present
    // as an empty string.
    adminJson("POST", "/admin/offline-message",
              R"({"mobile": "13800138000", "clientId": "PC-0001", "message": ""})");
    status = JsonOf(signedGet(s, HostId::Network, "/api/client/networkstatus").body)["data"];
    EXPECT_FALSE(status.isMember("offlinemsg"));
}

// The same signed session is used before and after the admin call. Both the account and the
// network host must refuse it afterwards, so the hosts have to share one view of the sessions.
TEST_F(SimulatorTest, SignedInElsewhereMakesTheSession401) {
    const auto s = login("13800138000", "secret1");
    EXPECT_EQ(JsonOf(signedGet(s, HostId::Account, "/v2/api/user/online").body)["status"].asInt(),
              200);
    adminJson("POST", "/admin/signed-in-elsewhere", R"({"mobile": "13800138000"})");
    EXPECT_EQ(JsonOf(signedGet(s, HostId::Account, "/v2/api/user/online").body)["status"].asInt(),
              401);
    EXPECT_EQ(
        JsonOf(signedGet(s, HostId::Network, "/api/client/networkstatus").body)["status"].asInt(),
        401);
}

TEST_F(SimulatorTest, LoginNoticeAndAccountsThroughAdmin) {
    // This number isn't in the seed, so the account must be created before the notice can be set
    // for it and before it can log in.
    const Json::Value created = adminJson(
        "POST", "/admin/accounts",
        R"({"mobile": "13300133000", "password": "pw12345", "balance": 7, "maxDevices": 1})");
    EXPECT_GT(created["uid"].asInt(), 0);
    adminJson("POST", "/admin/login-notice", R"({"mobile": "13300133000", "message": "hello"})");
    const Sealed body = Seal("name=13300133000&password=pw12345&device=32&nonce=1&app=tavrinlink");
    const auto s = login("13300133000", "pw12345");
    // Needs both the signed headers of the session and the sealed form with the same name and
    // password. The notice set above comes back in this answer.
    const Json::Value sync = JsonOf(
        Http(port(HostId::Network), "POST", "/api/client/synclogin", SignedHeaders(s), body.body)
            .body);
    EXPECT_TRUE(sync["data"]["showmsg"].asBool());
    EXPECT_EQ(sync["data"]["msg"].asString(), "hello");
}

TEST_F(SimulatorTest, RequestLogShowsWhatTheClientSent) {
    // Empties the log first, so that the exact count of one below holds whatever the fixture has
    // sent before.
    adminJson("POST", "/admin/requests/clear");
    Http(port(HostId::Analytics), "GET", "/report/appstart?isFirst=1",
         {{"X-Proxy-Node", "n1"}, {"X-CLIENT-ID", "PC-7"}});
    const Json::Value log = adminJson("GET", "/admin/requests?host=analytics")["requests"];
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["target"].asString(), "/report/appstart?isFirst=1");
    EXPECT_EQ(log[0]["method"].asString(), "GET");
    bool sawClientId = false;
    // Each header is logged as a pair, name at 0 and value at 1. The loop looks through all of
    // them because other headers and their order don't matter.
    for (const auto& h : log[0]["headers"]) {
        sawClientId =
            sawClientId || (h[0].asString() == "X-CLIENT-ID" && h[1].asString() == "PC-7");
    }
    EXPECT_TRUE(sawClientId);
    const Json::Value reports = adminJson("GET", "/admin/reports")["reports"];
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["isFirst"].asInt(), 1);
    // The report takes its node from the X-Proxy-Node header and isFirst from the query string.
    EXPECT_EQ(reports[0]["proxyNode"].asString(), "n1");
    const std::uint64_t seq = log[0]["seq"].asUInt64();
    // "since" leaves out the given number itself, so a reader can pass the last seq it saw and get
    // only newer entries. The admin calls made in between don't show up either.
    EXPECT_EQ(adminJson("GET", "/admin/requests?since=" + std::to_string(seq))["requests"].size(),
              0u);
    EXPECT_EQ(admin("GET", "/admin/requests?host=moon").status, 400);
}

TEST_F(SimulatorTest, ResetBringsBackTheSeed) {
    // Changes three separate kinds of state before the reset: account data, a host's fault, and
    // the shared radio file. Each is checked afterwards.
    adminJson("POST", "/admin/balance", R"({"mobile": "13800138000", "balance": 1})");
    adminJson("POST", "/admin/faults", R"({"host": "node2", "down": true})");
    setRadioConnected("Tavrin-Free");
    adminJson("POST", "/admin/reset");
    const auto s = login("13800138000", "secret1");
    // 50.0 is the balance in the test seed; 1 would mean that the admin change had survived.
    EXPECT_DOUBLE_EQ(
        JsonOf(signedGet(s, HostId::Account, "/v2/api/payment/my").body)["data"]["balance"]
            .asDouble(),
        50.0);
    EXPECT_EQ(Http(port(HostId::Node2), "GET", "/api/network/get_node_cfg").status, 200);
    EXPECT_FALSE(ReadRadioFile(sim_->radioPath()).connectedSsid().has_value());
}

TEST_F(SimulatorTest, AdminRefusesBadInput) {
    // An unknown path gives 404, a known path with the wrong method 405, and a known call with
    // unusable data 400.
    EXPECT_EQ(admin("GET", "/admin/nothing").status, 404);
    EXPECT_EQ(admin("GET", "/admin/reset").status, 405);
    EXPECT_EQ(admin("POST", "/admin/radio", R"({"adapter": 3})").status, 400);
    EXPECT_EQ(admin("POST", "/admin/accounts", R"({"mobile": "1"})").status, 400);
    EXPECT_EQ(
        admin("POST", "/admin/services", R"({"mobile": "13800138000", "productId": 7})").status,
        400);
    EXPECT_EQ(admin("POST", "/admin/devices", R"({"mobile": "13800138000"})").status, 400);
    // A refusal still carries a JSON body whose "ok" is false, even when the request itself
    // couldn't be parsed.
    EXPECT_FALSE(JsonOf(admin("POST", "/admin/devices", "[").body)["ok"].asBool());
}

TEST_F(SimulatorTest, StateAndEndpointsAreReadable) {
    const Json::Value state = adminJson("GET", "/admin/state")["state"];
    // The test seed has two accounts, and no test step has added one here.
    EXPECT_EQ(state["accounts"].size(), 2u);
    const Json::Value ep = adminJson("GET", "/admin/endpoints");
    EXPECT_EQ(ep["ports"]["gateway"].asInt(), port(HostId::Gateway));
    EXPECT_EQ(ep["probeUrl"].asString(), sim_->probeUrl());
}

// ---- concurrency ----

TEST_F(SimulatorTest, ManyClientsAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 15;
    // Atomic because all the threads count in it. They only count, and the one comparison is made
    // after the joins.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Ten fixed digits and the thread number make an 11-digit mobile number, so each
            // thread has its own. This holds for at most ten threads.
            const std::string mobile = "1370013700" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                // Even rounds go to the account host and odd ones to Node1: 8 and 7 of the 15, so
                // two hosts are under load at the same time.
                const HostId host = i % 2 == 0 ? HostId::Account : HostId::Node1;
                const HttpReply reply = host == HostId::Account
                                            ? Http(port(host), "POST", "/v2/api/user/valid", {},
                                                   "mobile=" + mobile + "&type=1")
                                            : Http(port(host), "GET", "/api/network/get_node_cfg");
                const Json::Value v = JsonOf(reply.body);
                if (reply.status == 200 &&
                    v["status"].asInt() == (host == HostId::Account ? 200 : 0)) {
                    ++good;
                }
                // Happens once, in round 7 of thread 0. The fault is set on the analytics host,
                // which no thread here asks, so it must not cost a single good answer.
                if (i == kRounds / 2 && t == 0) {
                    // Faults change under load.
                    admin("POST", "/admin/faults", R"({"host": "analytics", "status": 500})");
                    admin("POST", "/admin/faults/clear", "{}");
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // 8 threads with 15 rounds each: all 120 answers must be good.
    EXPECT_EQ(good.load(), kThreads * kRounds);
    // The hosts are still running, so the world may be read directly only with this mutex held.
    std::lock_guard lock(sim_->worldMutex());
    EXPECT_NE(sim_->world().lastVerificationFor("13700137007"), nullptr);
}

TEST_F(SimulatorTest, AdminCallsAtOnceKeepHostsConsistent) {
    const std::uint16_t node = port(HostId::Node1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                // Threads with even and odd numbers send opposite faults in the same round, so
                // node1 is taken down and brought up again by several callers at once, 40 times in
                // all.
                admin("POST", "/admin/faults",
                      (i + t) % 2 == 0 ? R"({"host": "node1", "down": true})"
                                       : R"({"host": "node1", "delayMs": 1})");
                // The result is ignored: the host may be down at this moment, and being refused is
                // then correct.
                Http(node, "GET", "/api/network/get_node_cfg");
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // Sent only after all threads have been joined, so no late call can take the host down again
    // before the checks.
    adminJson("POST", "/admin/faults/clear", "{}");
    EXPECT_EQ(port(HostId::Node1), node);
    EXPECT_EQ(Http(node, "GET", "/api/network/get_node_cfg").status, 200);
}

TEST(SimulatorSideBySideTest, TwoSimulatorsRunTogether) {
    // Declared before the simulators and therefore destroyed after them, so the directories
    // outlast whatever uses them.
    TempDir a;
    TempDir b;
    SimulatorOptions oa;
    oa.endpointsOut = a.path() / "ep.ini";
    oa.key = SharedKey();
    // 0 lets the system pick the port, so the two simulators don't compete for one fixed config
    // port.
    oa.configPort = 0;
    // Copies everything, the key and the port setting included; only the output file differs. The
    // radio paths checked below must still come out different.
    SimulatorOptions ob = oa;
    ob.endpointsOut = b.path() / "ep.ini";
    Simulator first(oa);
    Simulator second(ob);
    std::string error;
    ASSERT_TRUE(first.start(&error)) << error;
    ASSERT_TRUE(second.start(&error)) << error;
    EXPECT_NE(first.port(HostId::Account), second.port(HostId::Account));
    EXPECT_NE(first.radioPath(), second.radioPath());
    EXPECT_EQ(Http(first.port(HostId::Node1), "GET", "/api/network/get_node_cfg").status, 200);
    EXPECT_EQ(Http(second.port(HostId::Node1), "GET", "/api/network/get_node_cfg").status, 200);
    first.stop();
    // Stopping the first simulator must not touch the second one's listeners.
    EXPECT_EQ(Http(second.port(HostId::Node1), "GET", "/api/network/get_node_cfg").status, 200);
}

TEST(SimulatorConfigPortTest, FixedPortWhenFreeElseAnyPort) {
    // A port that is taken: a listening socket of this test.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address has port 0, so bind picks a free port and getsockname then tells which
    // one it was.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::uint16_t taken = ntohs(addr.sin_port);

    TempDir dir;
    SimulatorOptions options;
    options.endpointsOut = dir.path() / "ep.ini";
    options.key = SharedKey();
    options.configPort = taken;
    Simulator busy(options);
    std::string error;
    // A taken config port isn't an error: the start succeeds and the host moves to some other
    // port, which port() reports.
    ASSERT_TRUE(busy.start(&error)) << error;
    EXPECT_NE(busy.port(HostId::Config), taken);
    EXPECT_EQ(Http(busy.port(HostId::Config), "GET", "/api/network/get_cfgserver").status, 200);
    busy.stop();

    ::close(fd);  // now free: the simulator takes it
    // The options still ask for the port that was taken before. With both the test's socket and
    // the first simulator out of the way, it must now be used exactly.
    Simulator fixed(options);
    ASSERT_TRUE(fixed.start(&error)) << error;
    EXPECT_EQ(fixed.port(HostId::Config), taken);
}

TEST(SimulatorStartTest, MissingPlacesAndBadSeedsFail) {
    TempDir dir;
    // Without an output path for the endpoints file the start has to fail and say why.
    SimulatorOptions noPlace;
    noPlace.key = SharedKey();
    std::string error;
    EXPECT_FALSE(Simulator(noPlace).start(&error));
    EXPECT_FALSE(error.empty());

    SimulatorOptions badSeed;
    badSeed.endpointsOut = dir.path() / "ep.ini";
    badSeed.key = SharedKey();
    badSeed.seed = JsonOf(R"({"accounts": [{"mobile": "1"}]})");
    EXPECT_FALSE(Simulator(badSeed).start(&error));
    // A refused seed must leave no endpoints file behind, as a client could otherwise read
    // addresses that nobody serves.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ep.ini"));

    SimulatorOptions missingSeed = badSeed;
    // Drops the seed given in memory, so that the path set next is what counts; it names a file
    // that doesn't exist.
    missingSeed.seed.reset();
    missingSeed.seedPath = dir.path() / "none.json";
    EXPECT_FALSE(Simulator(missingSeed).start(&error));
}

TEST(SimulatorStartTest, KeyFileIsMadeOnceAndReused) {
    TempDir dir;
    SimulatorOptions options;
    options.endpointsOut = dir.path() / "ep.ini";
    options.keyPath = dir.path() / "service.pem";
    options.configPort = 0;
    std::string first;
    {
        // The inner scope ends the first simulator before the second is made, so the second can
        // only get the key from the file.
        Simulator sim(options);
        std::string error;
        ASSERT_TRUE(sim.start(&error)) << error;
        first = sim.key().publicKeyBase64();
    }
    // Masks out everything but the read right for others, which must not be set on the key file.
    EXPECT_EQ(std::filesystem::status(options.keyPath).permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none);
    Simulator again(options);
    std::string error;
    ASSERT_TRUE(again.start(&error)) << error;
    // The same public key after a restart means that a client configured with it earlier still
    // fits.
    EXPECT_EQ(again.key().publicKeyBase64(), first);
}

}  // namespace
}  // namespace tvl::sim
