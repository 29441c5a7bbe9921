// tavrinctl as a black box against the simulator: scan, connect and disconnect on the sim radio,
// the gateway handshake with its failures (no gateway, device limit, 401), the stop, and watch
// ending by time and by signal.
#include <json/json.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cli/cli_fixture.h"

namespace tvl::test {
namespace {

using namespace std::chrono_literals;

// Adds a check for this sandbox's own device, which a count of devices on line could not give.
class CliNetwork : public CliTest {
protected:
    // Looks for the client id from the settings file in the simulator's list. Another device of
    // the same account does not count: with only the iPad on line for kAtLimit, this is false.
    bool IsOnline(const std::string& mobile) {
        const std::vector<std::string> ids = OnlineDevices(mobile);
        return std::find(ids.begin(), ids.end(), Setting("clientid")) != ids.end();
    }
};

TEST_F(CliNetwork, ScanListsTheServiceNetworksWithTheirIndexes) {
    ProgramResult r;
    const Json::Value v = CtlJson({"scan"}, &r);
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(v["adapter"].asBool());
    const Json::Value& n = v["networks"];
    // The seed's radio: three service networks offered (Tavrin-Office once, without its
    // profile entry), CoffeeShop and HomeNet left out.
    ASSERT_EQ(n.size(), 3u) << v.toStyledString();
    // In the order of the offered list, which is also the order of the indexes while nothing is
    // connected.
    const struct {
        const char* ssid;
        int level;
    } expected[] = {{"Tavrin-Free", 4}, {"TAVRIN_5G", 3}, {"Tavrin-Office", 2}};
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
        EXPECT_EQ(n[i]["index"].asUInt(), i);
        EXPECT_EQ(n[i]["ssid"].asString(), expected[i].ssid);
        EXPECT_EQ(n[i]["level"].asInt(), expected[i].level);
        EXPECT_FALSE(n[i]["connected"].asBool());
    }

    r = Ctl({"scan"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    // The plain listing carries the same row as the JSON: index 1, level 3, then the name. The
    // match includes the column spacing, so a change of layout has to be made here too.
    EXPECT_NE(r.out.find("1      3       TAVRIN_5G"), std::string::npos) << r.out;
}

// Each call runs a new tavrinctl process, so the later scans show that the connection outlives the
// process that made it. Index 1 is TAVRIN_5G, second in the list that the scan test expects.
TEST_F(CliNetwork, ConnectAndDisconnect) {
    ProgramResult r = Ctl({"connect", "1"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("connected to TAVRIN_5G"), std::string::npos) << r.out;

    Json::Value v = CtlJson({"scan"}, &r);
    ASSERT_EQ(v["networks"].size(), 3u) << v.toStyledString();
    // The connected network comes first, without an index; the others keep theirs in order.
    EXPECT_TRUE(v["networks"][0]["connected"].asBool());
    // Passes for an index that is null as well as for one that is left out.
    EXPECT_TRUE(v["networks"][0]["index"].isNull());
    EXPECT_EQ(v["networks"][0]["ssid"].asString(), "TAVRIN_5G");
    EXPECT_EQ(v["networks"][1]["ssid"].asString(), "Tavrin-Free");
    EXPECT_EQ(v["networks"][2]["ssid"].asString(), "Tavrin-Office");

    r = Ctl({"disconnect"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    v = CtlJson({"scan"}, &r);
    EXPECT_EQ(v["networks"].size(), 3u);
    EXPECT_FALSE(v["networks"][0]["connected"].asBool());
}

// Three networks are offered, with indexes 0 to 2, so 3 is the first one past the end. The parser
// accepts it as a number; the failure comes when the command runs.
TEST_F(CliNetwork, ConnectToAnIndexNotOffered) {
    const ProgramResult r = Ctl({"connect", "3"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("no network with index 3"), std::string::npos) << r.err;
}

// Scanning without an adapter is a normal answer, status 0 with an empty list, while connecting
// without one is a failure.
TEST_F(CliNetwork, NoAdapter) {
    Json::Value radio(Json::objectValue);
    radio["adapter"] = false;
    AdminPost("/admin/radio", radio);
    ProgramResult r;
    const Json::Value v = CtlJson({"scan"}, &r);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_FALSE(v["adapter"].asBool());
    EXPECT_EQ(v["networks"].size(), 0u);
    r = Ctl({"connect", "0"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("no wireless adapter"), std::string::npos) << r.err;
}

// Start needs both a log-in and a connected service network. The printed words are checked
// together with the simulator's own list, so a message alone is not enough to pass.
TEST_F(CliNetwork, StartPutsThePcOnLineAndStopTakesItOff) {
    LogIn(kMonthly);
    ConnectFirstNetwork();
    ProgramResult r = Ctl({"start"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("on line"), std::string::npos) << r.out;
    EXPECT_TRUE(IsOnline(kMonthly));

    // Through the gateway, a second start finds the Internet at once.
    r = Ctl({"start"});
    EXPECT_EQ(r.status, 0) << Describe(r);

    r = Ctl({"stop"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_NE(r.out.find("off line"), std::string::npos) << r.out;
    EXPECT_FALSE(IsOnline(kMonthly));

    // Not on line any more: the service says so (403), which counts as stopped.
    r = Ctl({"stop"});
    EXPECT_EQ(r.status, 0) << Describe(r);
}

// Logged in but with ConnectFirstNetwork left out, so the missing network is what makes the start
// fail.
TEST_F(CliNetwork, StartWithoutAHotspotFindsNoGateway) {
    LogIn(kMonthly);
    const ProgramResult r = Ctl({"start"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("获取路由信息失败"), std::string::npos) << r.err;
}

// The account allows one device and the iPad holds that place. Neither start kicks it, so the
// second run, with --json, meets the same limit as the first.
TEST_F(CliNetwork, AtTheDeviceLimitItListsTheDevicesAndFails) {
    LogIn(kAtLimit);
    ConnectFirstNetwork();
    ProgramResult r = Ctl({"start"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.out.find("挤爆了！请换一个设备来吧！您已经有1个设备在上网了！"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("IPAD-0C44  iPad"), std::string::npos) << r.out;
    // The list of devices goes to standard output, the hint about --kick to standard error.
    EXPECT_NE(r.err.find("--kick"), std::string::npos) << r.err;

    const Json::Value v = CtlJson({"start"}, &r);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(v["deviceLimit"].asBool());
    ASSERT_EQ(v["devices"].size(), 1u);
    EXPECT_EQ(v["devices"][0]["clientId"].asString(), "IPAD-0C44");
    EXPECT_EQ(v["devices"][0]["method"].asString(), "iPad");
    EXPECT_FALSE(IsOnline(kAtLimit));
}

TEST_F(CliNetwork, KickANamedDeviceToTakeItsPlace) {
    LogIn(kAtLimit);
    ConnectFirstNetwork();
    const ProgramResult r = Ctl({"start", "--kick", "IPAD-0C44"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    // Compares the whole list, so the iPad must be gone and this PC must be the one device left.
    EXPECT_EQ(OnlineDevices(kAtLimit), std::vector<std::string>{Setting("clientid")});
    const Json::Value messages = Account(kAtLimit)["offlineMessages"];
    // The messages are keyed by client id; the kicked device has one waiting for it.
    EXPECT_TRUE(messages.isMember("IPAD-0C44")) << messages.toStyledString();
}

// Only the iPad is on line, so the service has just one device to choose and the outcome is fixed.
TEST_F(CliNetwork, KickAutoLetsTheServiceChoose) {
    LogIn(kAtLimit);
    ConnectFirstNetwork();
    const ProgramResult r = Ctl({"start", "--kick-auto"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(OnlineDevices(kAtLimit), std::vector<std::string>{Setting("clientid")});
}

// The id is passed on as given, and the service's own text with its 404 reaches standard error.
// The start then fails instead of going on without the kick.
TEST_F(CliNetwork, KickingADeviceNotOnLineShowsTheServicesRefusal) {
    LogIn(kAtLimit);
    ConnectFirstNetwork();
    const ProgramResult r = Ctl({"start", "--kick", "NOT-THERE"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("APP服务器:要下线的设备不在线(404)"), std::string::npos) << r.err;
}

TEST_F(CliNetwork, StartAfterASignInElsewhereAsksToLogInAgain) {
    LogIn(kMonthly);
    ConnectFirstNetwork();
    Json::Value body(Json::objectValue);
    body["mobile"] = kMonthly;
    // Has to follow the log-in, since it is that session which the sign-in elsewhere ends.
    AdminPost("/admin/signed-in-elsewhere", body);
    const ProgramResult r = Ctl({"start"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("请重新登录"), std::string::npos) << r.err;
}

TEST_F(CliNetwork, NetworkHostDown) {
    LogIn(kMonthly);
    ConnectFirstNetwork();
    Json::Value fault(Json::objectValue);
    fault["down"] = true;
    // Set after the log-in and the connect, so that only start and stop run against the fault.
    SetFault("network", fault);
    ProgramResult r = Ctl({"start"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("[APP服务器]无法连接或连接超时"), std::string::npos) << r.err;
    // An unreachable service makes stop fail, unlike the 403 answer for a device already off line,
    // which counts as stopped.
    r = Ctl({"stop"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("[APP服务器]无法连接或连接超时"), std::string::npos) << r.err;
}

TEST_F(CliNetwork, WatchEndsAfterItsTime) {
    LogIn(kMonthly);
    ProgramResult r;
    const Json::Value v = CtlJson({"watch", "--for", "1"}, &r);
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(v["ended"].asString(), "time");
    EXPECT_EQ(v["events"].size(), 0u);  // the first poll is 30 s away
    EXPECT_GE(r.took, 1s);
    // Leaves room for a slow machine but stays below the 30 s of the first poll, so a watch that
    // waited for that poll would fail here.
    EXPECT_LT(r.took, 15s);
}

TEST_F(CliNetwork, WatchEndsCleanlyOnASignal) {
    LogIn(kMonthly);
    // Each signal gets a new process, in the same sandbox and with the same log-in.
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const pid_t pid = ctl_->start({"watch"});
        // kill treats zero and negative ids as process groups or as every process, so a failed
        // start must not reach it.
        ASSERT_GT(pid, 0);
        // A signal sent earlier could meet the program while it is still starting and end it by
        // the default action.
        ASSERT_TRUE(ctl_->waitForOutput("watching the session", 15s));
        ASSERT_EQ(::kill(pid, sig), 0);
        const ProgramResult r = ctl_->wait(30s);
        EXPECT_EQ(r.status, 0) << Describe(r);
        // Status 0 with no signal means the program handled the signal and exited by itself;
        // killed would mean that it had to be ended at the 30 s bound.
        EXPECT_EQ(r.signal, 0);
        EXPECT_FALSE(r.killed);
    }
}

}  // namespace
}  // namespace tvl::test
