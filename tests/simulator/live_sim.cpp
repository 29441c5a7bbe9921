/*
 * Starts a complete simulator for each test and gives the test bodies short calls for talking to
 * it over real sockets. SetUp fills the options and starts the server; the helpers then look up a
 * port and exchange one HTTP request with it, and TearDown stops the server. The session that
 * login returns is what signedGet signs with, so a log-in comes first.
 */
#include "tests/simulator/live_sim.h"

#include "client/service/crypto/crypto.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim::testing {

Json::Value LiveSeed() {
    Json::Value seed = TestSeed();
    seed["gateway"]["id"] = "TavrinGW01";
    seed["radio"] = JsonOf(R"({"adapter": true, "mac": "00:11:22:33:44:55", "networks": [
        {"ssid": "Tavrin-Free", "quality": 80, "flags": 0},
        {"ssid": "CoffeeShop", "quality": 40, "flags": 2}]})");
    return seed;
}

void LiveSimTest::SetUp() {
    SimulatorOptions options;
    options.endpointsOut = dir_.path() / "endpoints.ini";
    options.seed = LiveSeed();
    options.key = SharedKey();
    options.configPort = 0;
    sim_ = std::make_unique<Simulator>(options);
    std::string error;
    // A failed start ends SetUp with a fatal failure, so gtest skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(sim_->start(&error)) << error;
}

void LiveSimTest::TearDown() {
    if (sim_) {
        sim_->stop();
    }
}

HttpReply LiveSimTest::admin(const std::string& method, const std::string& target,
                             const std::string& body) {
    const auto raw = RawExchange(sim_->adminPort(), RequestBytes(method, target, {}, body));
    // A refused connection becomes a default reply with status -1, which fails a caller's status
    // check.
    return raw ? ParseReply(*raw) : HttpReply{};
}

Json::Value LiveSimTest::adminJson(const std::string& method, const std::string& target,
                                   const std::string& body) {
    const HttpReply reply = admin(method, target, body);
    EXPECT_EQ(reply.status, 200) << target << " " << reply.body;
    return JsonOf(reply.body);
}

void LiveSimTest::setRadioConnected(const std::string& ssid) {
    Json::Value radio = LiveSeed()["radio"];
    for (auto& n : radio["networks"]) {
        // Networks that don't match keep only bit 2 of their seed flags, so choosing "Tavrin-Free"
        // gives 1 and 2. An unknown ssid leaves no network at 1.
        n["flags"] = n["ssid"].asString() == ssid ? 1 : n["flags"].asInt() & 2;
    }
    adminJson("POST", "/admin/radio", WriteJson(radio));
}

ClientSession LiveSimTest::login(const std::string& mobile, const std::string& password,
                                 const std::string& clientId) {
    const Sealed sealed = Seal("name=" + mobile + "&password=" + password +
                               "&device=32&nonce=1700000000000&app=tavrinlink");
    const HttpReply reply = Http(port(HostId::Account), "POST", "/v2/api/user/login",
                                 {{"X-CLIENT-ID", clientId}, {"X-Proxy-Node", ""}}, sealed.body);
    const Json::Value v = JsonOf(reply.body);
    EXPECT_EQ(v["status"].asInt(), 200) << reply.raw;
    ClientSession s;
    s.uid = v["data"]["uid"].asInt();
    s.sid = v["data"]["sid"].asString();
    // The session value is opened with the key text made for this request, so `sealed` has to
    // outlive the exchange.
    s.secret = tvl::service::OpenSealedValue(v["data"]["session"].asString(), sealed.keyText);
    s.clientId = clientId;
    return s;
}

HttpReply LiveSimTest::signedGet(const ClientSession& s, HostId host, const std::string& target) {
    return Http(port(host), "GET", target, SignedHeaders(s));
}

}  // namespace tvl::sim::testing
