// The hotspot gateway's answers, byte for byte, and the whole road through it: probe, start
// network, authorisation, stop network, log-out.
#include <gtest/gtest.h>

#include "tests/simulator/live_sim.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {
namespace {

using namespace testing;

// Talks to the gateway of a running simulator over raw sockets, because several of its answers are
// deliberately not valid HTTP and have to be compared as bytes.
class GatewayTest : public LiveSimTest {
protected:
    // The marker text keeps a failed exchange apart from one that succeeded but brought no byte,
    // which is a result the tests expect.
    std::string probe() {
        return RawExchange(port(HostId::Gateway), RequestBytes("GET", "/")).value_or("<refused>");
    }
    std::string get(const std::string& url) {
        // The service hands out absolute URLs; take the path and query.
        const std::size_t path = url.find('/', url.find("//") + 2);
        return RawExchange(port(HostId::Gateway), RequestBytes("GET", url.substr(path)))
            .value_or("<refused>");
    }
    // The start request with the simulated gateway's values.
    Json::Value startNetwork(const ClientSession& s) {
        return JsonOf(
            signedGet(s, HostId::Network,
                      "/api/client/startnetwork?gw_id=TavrinGW01&gw_address=127.0.0.1&gw_port=" +
                          std::to_string(port(HostId::Gateway)) + "&mac=00:11:22:33:44:55")
                .body);
    }
    // What the client's handshake reads out of the redirect.
    static std::string Param(const std::string& text, const std::string& key) {
        // Takes the first place where the key is followed by an equals sign, even inside a longer
        // name; pass the full name, as "id" would also match in "gw_id=".
        const std::size_t at = text.find(key + "=");
        if (at == std::string::npos) {
            return {};
        }
        const std::size_t start = at + key.size() + 1;
        // The value may be the last one in the Location line, so a line end stops it as well. If
        // nothing stops it, substr takes the rest of the text.
        const std::size_t end = text.find_first_of("&\r\n ", start);
        return text.substr(start, end - start);
    }
};

TEST_F(GatewayTest, WithoutAConnectedNetworkTheProbeGetsNoByte) {
    EXPECT_EQ(probe(), "");
}

TEST_F(GatewayTest, OnAnotherOperatorsNetworkTheProbeReachesTheInternet) {
    setRadioConnected("CoffeeShop");
    const HttpReply reply = ParseReply(probe());
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.closedEarly);
}

TEST_F(GatewayTest, OnAServiceNetworkTheProbeIsInterceptedWithoutTheEmptyLine) {
    setRadioConnected("Tavrin-Free");
    const std::string bytes = probe();
    const std::string gwPort = std::to_string(port(HostId::Gateway));
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(bytes.rfind("HTTP/1.0 307", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find("\r\n\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nLocation: http://127.0.0.1:" + gwPort +
                         "/portal?gw_address=127.0.0.1&gw_port=" + gwPort +
                         "&gw_id=TavrinGW01&mac=00:11:22:33:44:55&url="),
              std::string::npos)
        << bytes;
    // Without the empty line the headers never end, so the parser reports no status, although the
    // first line shows 307.
    EXPECT_EQ(ParseReply(bytes).status, -1);
}

// The order matters: the redirect supplies the values for the start request, whose answer holds
// the authorisation URL. Only opening that URL lets the probe through, and only opening the stop
// answer's URL closes the road again.
TEST_F(GatewayTest, TheWholeRoad) {
    setRadioConnected("Tavrin-Free");
    const auto s = login("13800138000", "secret1");
    const std::string redirect = probe();
    // Built from the redirect's own values, so a redirect that lacks one of them makes the start
    // request fail here.
    const std::string start = "/api/client/startnetwork?gw_id=" + Param(redirect, "gw_id") +
                              "&gw_address=" + Param(redirect, "gw_address") +
                              "&gw_port=" + Param(redirect, "gw_port") +
                              "&mac=" + Param(redirect, "mac");
    const Json::Value started = JsonOf(signedGet(s, HostId::Network, start).body);
    ASSERT_EQ(started["status"].asInt(), 200) << WriteJson(started);

    // The authorisation answer is a bare JSON text: the client's transport reads no status.
    const std::string auth = get(started["data"]["url"].asString());
    EXPECT_NE(auth.find("\"status\":200"), std::string::npos) << auth;
    EXPECT_EQ(auth.find("HTTP/"), std::string::npos);
    EXPECT_EQ(ParseReply(auth).status, -1);
    EXPECT_EQ(JsonOf(auth)["status"].asInt(), 200);

    // The same probe that was redirected above now passes, on an unchanged radio.
    EXPECT_EQ(ParseReply(probe()).status, 200);
    const Json::Value status =
        JsonOf(signedGet(s, HostId::Network, "/api/client/networkstatus").body);
    EXPECT_EQ(status["data"]["netstatus"].asInt(), 1);
    EXPECT_EQ(status["data"]["onlinedevices"].size(), 1u);

    const Json::Value stop = JsonOf(signedGet(s, HostId::Network, "/api/client/stopnetwork").body);
    ASSERT_EQ(stop["status"].asInt(), 200);
    const std::string logout = get(stop["data"]["url"].asString());
    EXPECT_NE(logout.find("\"status\":200"), std::string::npos) << logout;
    EXPECT_EQ(ParseReply(logout).status, -1);

    EXPECT_EQ(probe().rfind("HTTP/1.0 307", 0), 0u);
    EXPECT_EQ(
        JsonOf(signedGet(s, HostId::Network, "/api/client/networkstatus").body)["data"]["netstatus"]
            .asInt(),
        0);
    // A second stop finds the PC off line.
    EXPECT_EQ(
        JsonOf(signedGet(s, HostId::Network, "/api/client/stopnetwork").body)["status"].asInt(),
        403);
}

TEST_F(GatewayTest, UnknownOrUsedTicketsAre401) {
    const std::string auth = get("http://x/auth?token=nothing");
    EXPECT_NE(auth.find("\"status\":401"), std::string::npos) << auth;
    const std::string logout = get("http://x/logout?token=nothing");
    EXPECT_EQ(JsonOf(logout)["status"].asInt(), 401);
    EXPECT_FALSE(JsonOf(logout)["message"].asString().empty());

    const auto s = login("13800138000", "secret1");
    const Json::Value started = startNetwork(s);
    const std::string url = started["data"]["url"].asString();
    // A ticket works once: the first visit authorises and the second gets the same 401 as an
    // invented token. The radio is not connected here, so the ticket does not depend on it.
    EXPECT_NE(get(url).find("\"status\":200"), std::string::npos);
    EXPECT_NE(get(url).find("\"status\":401"), std::string::npos);
}

TEST_F(GatewayTest, KickedDeviceIsInterceptedAgain) {
    setRadioConnected("Tavrin-Free");
    const auto s = login("13800138000", "secret1");
    const Json::Value started = startNetwork(s);
    get(started["data"]["url"].asString());
    // Shows that the device was online first, so the redirect below must be the effect of the
    // offline message.
    EXPECT_EQ(ParseReply(probe()).status, 200);
    adminJson("POST", "/admin/offline-message",
              R"({"mobile": "13800138000", "clientId": "PC-0001", "message": "下线"})");
    EXPECT_EQ(probe().rfind("HTTP/1.0 307", 0), 0u);
}

// One fault as the admin interface takes it, and the shape it must give to the gateway's answer.
// The name becomes part of the test's name.
struct GatewayFaultCase {
    const char* name;
    const char* fault;
    const char* expectStart;  // the answer begins so ("" means no byte)
    bool hasStatus200;
};

// Takes the parameter interface alone, because TestWithParam would bring in a second copy of the
// gtest base class.
class GatewayFaultTest : public GatewayTest,
                         public ::testing::WithParamInterface<GatewayFaultCase> {};

TEST_P(GatewayFaultTest, ShapesTheAuthorisationAnswer) {
    const auto s = login("13800138000", "secret1");
    // The ticket is fetched before the fault is set, so the visit to the gateway is the step that
    // meets it.
    const Json::Value started = startNetwork(s);
    Json::Value fault = JsonOf(GetParam().fault);
    fault["host"] = "gateway";
    adminJson("POST", "/admin/faults", WriteJson(fault));
    const std::string bytes = get(started["data"]["url"].asString());
    EXPECT_EQ(bytes.rfind(GetParam().expectStart, 0), 0u) << bytes;
    // Every text begins with an empty one, so the check above proves nothing for such a row and
    // the exact comparison is needed.
    if (std::string(GetParam().expectStart).empty()) {
        EXPECT_EQ(bytes, "");
    }
    EXPECT_EQ(bytes.find("\"status\":200") != std::string::npos, GetParam().hasStatus200) << bytes;
}

// The malformed answer has its 200 in quotes, which the search for a bare number does not find. A
// delay alone leaves the answer intact, so only that row still holds the good status.
INSTANTIATE_TEST_SUITE_P(
    Cases, GatewayFaultTest,
    ::testing::Values(GatewayFaultCase{"Down", R"({"down": true})", "", false},
                      GatewayFaultCase{"RealHttp", R"({"status": 500})", "HTTP/1.1 500", false},
                      GatewayFaultCase{"Malformed", R"({"malformed": true})", "{\"status\":\"200\"",
                                       false},
                      GatewayFaultCase{"Truncated", R"({"truncate": true})", "{", false},
                      GatewayFaultCase{"Slow", R"({"delayMs": 100})", "{", true}),
    [](const auto& row) { return row.param.name; });

TEST_F(GatewayTest, PortalPageIsAProperPage) {
    // Unlike the ticket answers, this one must parse as regular HTTP.
    const HttpReply reply = ParseReply(get("http://x/portal?gw_id=TavrinGW01"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("<html>"), std::string::npos);
}

TEST_F(GatewayTest, RequestsAreLoggedWithHeadersInOrder) {
    // Clears the log so that the single entry expected below is the request sent here.
    adminJson("POST", "/admin/requests/clear");
    RawExchange(port(HostId::Gateway),
                "GET /?x=1 HTTP/1.1\r\nHost: www.example.com\r\nUser-Agent: probe\r\n\r\n");
    const Json::Value log = adminJson("GET", "/admin/requests?host=gateway")["requests"];
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["target"].asString(), "/?x=1");
    // Each header is logged as a pair of name and value in an array, which preserves the order
    // sent; a JSON object would not.
    ASSERT_EQ(log[0]["headers"].size(), 2u);
    EXPECT_EQ(log[0]["headers"][0][0].asString(), "Host");
    EXPECT_EQ(log[0]["headers"][0][1].asString(), "www.example.com");
    EXPECT_EQ(log[0]["headers"][1][1].asString(), "probe");
}

}  // namespace
}  // namespace tvl::sim
