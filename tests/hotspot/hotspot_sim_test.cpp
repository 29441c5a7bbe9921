// The handshake, the monitor and the stop against the service simulator (tavrinsim as a child
// process on loopback) and its gateway, with the sim radio environment: connecting to a service
// network is what makes the gateway intercept.
#include <json/json.h>

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/hotspot/handshake.h"
#include "client/hotspot/network_stop.h"
#include "client/hotspot/scan.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/account.h"
#include "platform/codepage.h"
#include "platform/endpoints.h"
#include "platform/wlan/wlan.h"
#include "tests/hotspot/inbox.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"

namespace tvl::hotspot {
namespace {

using namespace std::chrono_literals;
using test::JsonObject;
using testing::Inbox;

constexpr const char* kPcClientId = "PC-SIM-0001";
// Seeded accounts: room for one more device, and at its limit of one (an iPad on line).
constexpr const char* kRoomyAccount = "13800138000";
constexpr const char* kFullAccount = "13500135000";

class HotspotSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetAnsiCodeset("UTF-8");
        sim_ = std::make_unique<test::SimulatorProcess>(TAVRINSIM_PATH, dir_.path());
        ASSERT_TRUE(sim_->ready()) << "tavrinsim did not start";
        endpoints_.emplace(sim_->endpointsFile());
        SeedWorld();

        // The simulator's hosts and probe, with waits and nonces on a virtual clock.
        env_ = service::DefaultWorkerEnv();
        env_.clock = &clock_;

        backend_ = platform::wlan::CreateBackend(platform::CurrentEndpoints().wlanBackend);
        wlan_ = std::make_unique<WlanContext>(*backend_);
        std::filesystem::create_directories(dir_.path() / "settings");
        ctx_ = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir_.path() / "settings", dir_.path() / "settings"});
        ctx_->clientId = kPcClientId;
        ctx_->proxyNode = "node-sh-01";
    }

    void TearDown() override {
        if (ctx_) {
            EXPECT_TRUE(StopSessionMonitor(*ctx_, 40s));
        }
        EXPECT_TRUE(core::WaitForWorkers(40s));
        ctx_.reset();
        sim_.reset();
        endpoints_.reset();
        platform::SetAnsiCodeset("");
    }

    // Two accounts: one with room for another device, one at its limit of one (an iPad on
    // line); a radio with one service network and another operator's, connected to none.
    void SeedWorld() {
        Admin("/admin/accounts", JsonObject({{"mobile", kRoomyAccount},
                                             {"password", test::kSeedPassword},
                                             {"maxDevices", 2}}));
        Admin("/admin/devices", JsonObject({{"mobile", kRoomyAccount},
                                            {"clientId", "ANDROID-7F3A21"},
                                            {"method", "Android手机"}}));
        Admin("/admin/accounts", JsonObject({{"mobile", kFullAccount},
                                             {"password", test::kSeedPassword},
                                             {"maxDevices", 1}}));
        Admin(
            "/admin/devices",
            JsonObject({{"mobile", kFullAccount}, {"clientId", "IPAD-0C44"}, {"method", "iPad"}}));
        SetRadio({JsonObject({{"ssid", "Tavrin-Free"}, {"quality", 82}, {"flags", 0}}),
                  JsonObject({{"ssid", "CoffeeShop"}, {"quality", 44}, {"flags", 2}})});
    }

    void SetRadio(std::initializer_list<Json::Value> records) {
        Json::Value networks(Json::arrayValue);
        for (const Json::Value& r : records) {
            networks.append(r);
        }
        Admin(
            "/admin/radio",
            JsonObject({{"adapter", true}, {"mac", "00:11:22:33:44:55"}, {"networks", networks}}));
    }

    void LogIn(const char* mobile) {
        ctx_->userName = mobile;
        ctx_->password = test::kSeedPassword;
        const service::CallResult r = service::Login(*ctx_, env_);
        ASSERT_TRUE(r.ok) << r.text;
    }

    // Joins a service network the way the main window does: scan, then connect to its row.
    void JoinServiceNetwork(const std::string& ssid = "Tavrin-Free") {
        std::string table, connectedRow;
        bool connected = false;
        ScanNetworks(*wlan_, table, connectedRow, connected);
        // The position in listedNetworks is the row number ConnectNetwork expects, so it is valid
        // only for the list of the latest scan.
        for (std::size_t i = 0; i < wlan_->listedNetworks.size(); ++i) {
            if (wlan_->listedNetworks[i].ssid.view() == ssid) {
                ConnectNetwork(static_cast<int>(i), *wlan_);
                // The first scan ran before the connect, so its connected flag says nothing about
                // it; a second scan is needed to see the new state.
                ScanNetworks(*wlan_, table, connectedRow, connected);
                ASSERT_TRUE(connected);
                return;
            }
        }
        FAIL() << ssid << " is not listed";
    }

    // The assertion leaves only this helper: after a refused request the test is marked failed,
    // but its next statements still run.
    void Admin(const std::string& path, const Json::Value& body) {
        int status = 0;
        const Json::Value answer = sim_->adminPost(path, body, &status);
        ASSERT_EQ(status, 200) << path << ": " << answer.toStyledString();
    }

    // The client ids on line on an account.
    std::vector<std::string> OnlineDevices(const std::string& mobile) {
        // An account the simulator does not know gives an empty list, just as one with nobody on
        // line does.
        std::vector<std::string> ids;
        const Json::Value state = sim_->adminGet("/admin/state");
        for (const auto& a : state["state"]["accounts"]) {
            if (a["mobile"].asString() == mobile) {
                for (const auto& d : a["online"]) {
                    ids.push_back(d["clientId"].asString());
                }
            }
        }
        return ids;
    }

    bool IsOnline(const std::string& mobile) {
        const auto ids = OnlineDevices(mobile);
        return std::find(ids.begin(), ids.end(), kPcClientId) != ids.end();
    }

    // Targets of the requests one host received (since the last ClearRequests).
    std::vector<std::string> RequestsTo(const std::string& host) {
        // The targets keep the order of the simulator's log and include the query string, so tests
        // can check both sequence and parameters.
        std::vector<std::string> targets;
        const Json::Value log = sim_->adminGet("/admin/requests?host=" + host);
        for (const auto& r : log["requests"]) {
            targets.push_back(r["target"].asString());
        }
        return targets;
    }

    void ClearRequests() { Admin("/admin/requests/clear", Json::Value(Json::objectValue)); }

    // Lets the monitor's current wait run out, so that it polls.
    void AdvanceToNextPoll() {
        // The monitor must already be asleep on the clock, otherwise there is no deadline of its
        // to read. The clock then moves exactly that far: with a deadline 30 s ahead it advances
        // 30 s, which wakes the wait without running into the one after it.
        ASSERT_TRUE(clock_.waitForBlocked(1));
        clock_.advance(clock_.nextDeadline() - clock_.now());
    }

    platform::testing::TempDir dir_;
    platform::VirtualClock clock_{1718000000};
    std::unique_ptr<test::SimulatorProcess> sim_;
    std::optional<test::ScopedEndpoints> endpoints_;
    service::WorkerEnv env_;
    std::unique_ptr<platform::wlan::Backend> backend_;
    std::unique_ptr<WlanContext> wlan_;
    std::unique_ptr<core::ClientContext> ctx_;
    Inbox inbox_;
};

TEST_F(HotspotSimTest, FullConnectThenTheProbeIsThrough) {
    LogIn(kRoomyAccount);
    JoinServiceNetwork();
    ClearRequests();
    // Filled beforehand so that the empty text checked below shows that a successful handshake
    // clears it.
    std::string text = "stale";
    ASSERT_TRUE(RunHandshake(*ctx_, text, env_)) << text;
    EXPECT_EQ(text, "");
    EXPECT_TRUE(IsOnline(kRoomyAccount));
    const auto network = RequestsTo("network");
    // A full connect costs the network host two requests: the device check, then the start with
    // the gateway's details.
    ASSERT_EQ(network.size(), 2u);
    EXPECT_EQ(network[0], "/api/client/networkstatus");
    // The gateway's port is asked from the simulator instead of being written out here; the other
    // parameters are fixed.
    EXPECT_EQ(network[1],
              "/api/client/startnetwork?gw_id=TavrinGW01&gw_address=127.0.0.1&gw_port=" +
                  std::to_string(sim_->adminGet("/admin/endpoints")["ports"]["gateway"].asInt()) +
                  "&mac=00:11:22:33:44:55");

    // The gateway lets the PC through now: the next probe is answered and nothing else is sent.
    ClearRequests();
    EXPECT_TRUE(RunHandshake(*ctx_, text, env_));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(RequestsTo("network").empty());
    // That single request is the probe itself.
    EXPECT_EQ(RequestsTo("gateway").size(), 1u);
}

TEST_F(HotspotSimTest, ProbeOnAnotherOperatorsNetworkIsOnLineAlready) {
    LogIn(kRoomyAccount);
    SetRadio({JsonObject({{"ssid", "CoffeeShop"}, {"quality", 44}, {"flags", 1}})});
    ClearRequests();
    std::string text;
    EXPECT_TRUE(RunHandshake(*ctx_, text, env_));
    EXPECT_TRUE(RequestsTo("network").empty());
    EXPECT_FALSE(IsOnline(kRoomyAccount));
}

TEST_F(HotspotSimTest, NoGatewayWithoutANetwork) {
    LogIn(kRoomyAccount);
    ClearRequests();
    std::string text;
    EXPECT_FALSE(RunHandshake(*ctx_, text, env_));  // the radio is connected nowhere
    EXPECT_EQ(text, "获取路由信息失败");
    EXPECT_TRUE(RequestsTo("network").empty());
}

TEST_F(HotspotSimTest, DeviceCheckRefusedAfterSignInElsewhere) {
    LogIn(kRoomyAccount);
    JoinServiceNetwork();
    Admin("/admin/signed-in-elsewhere", JsonObject({{"mobile", kRoomyAccount}}));
    StartNetworkAsync(*ctx_, env_, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(1));
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_NETWORK_RESULT);
    EXPECT_EQ(inbox_.posted()[0].wParam, 0u);
    EXPECT_EQ(inbox_.posted()[0].text, "请重新登录");
    EXPECT_FALSE(ctx_->monitorRunning.get());
}

TEST_F(HotspotSimTest, DeviceLimitThenKickNamingADevice) {
    LogIn(kFullAccount);
    JoinServiceNetwork();
    StartNetworkAsync(*ctx_, env_, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(1));
    const testing::Posted kick = inbox_.posted()[0];
    EXPECT_EQ(kick.id, core::UM_KICK_REQUIRED);
    EXPECT_EQ(kick.wParam, 0u);
    ASSERT_TRUE(kick.text.has_value());
    ASSERT_EQ(kick.text->substr(0, 4), "kick");
    Json::Value answer;
    ASSERT_TRUE(Json::Reader().parse(kick.text->substr(4), answer));
    EXPECT_EQ(answer["data"]["onlinedevices"][0]["clientId"].asString(), "IPAD-0C44");
    EXPECT_EQ(OnlineDevices(kFullAccount), std::vector<std::string>{"IPAD-0C44"});

    // The user picks the iPad: it goes off line and the PC takes its place.
    ClearRequests();
    StartNetworkKickAsync(*ctx_, env_, "IPAD-0C44", inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(2));
    EXPECT_EQ(inbox_.posted()[1].id, core::UM_NETWORK_RESULT);
    EXPECT_EQ(inbox_.posted()[1].wParam, 1u) << inbox_.posted()[1].text.value_or("");
    EXPECT_EQ(OnlineDevices(kFullAccount), std::vector<std::string>{kPcClientId});
    const auto network = RequestsTo("network");
    ASSERT_EQ(network.size(), 1u);  // no device check in the kick variant
    EXPECT_NE(network[0].find("&off_client=IPAD-0C44"), std::string::npos);
    EXPECT_TRUE(ctx_->monitorRunning.get());
}

TEST_F(HotspotSimTest, MonitorFollowsTheSessionUntilSignedInElsewhere) {
    LogIn(kRoomyAccount);
    JoinServiceNetwork();
    StartNetworkAsync(*ctx_, env_, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(1));
    ASSERT_EQ(inbox_.posted()[0].wParam, 1u) << inbox_.posted()[0].text.value_or("");
    ASSERT_TRUE(ctx_->monitorRunning.get());

    // First poll: on line while the window has not marked itself so yet.
    AdvanceToNextPoll();
    ASSERT_TRUE(inbox_.waitFor(2));
    EXPECT_EQ(inbox_.posted()[1].id, core::UM_MONITOR_STATE);
    EXPECT_EQ(inbox_.posted()[1].wParam, 1u);
    EXPECT_FALSE(inbox_.posted()[1].text.has_value());
    ctx_->online = true;

    // The service takes the PC off line with a message.
    Admin("/admin/offline-message", JsonObject({{"mobile", kRoomyAccount},
                                                {"clientId", kPcClientId},
                                                {"message", "您的设备已被下线"}}));
    AdvanceToNextPoll();
    ASSERT_TRUE(inbox_.waitFor(3));
    EXPECT_EQ(inbox_.posted()[2].id, core::UM_MONITOR_STATE);
    EXPECT_EQ(inbox_.posted()[2].wParam, 0u);
    EXPECT_EQ(inbox_.posted()[2].text, "您的设备已被下线");

    // Signed in elsewhere: the 401 answer ends the monitor.
    Admin("/admin/signed-in-elsewhere", JsonObject({{"mobile", kRoomyAccount}}));
    AdvanceToNextPoll();
    ASSERT_TRUE(inbox_.waitFor(4));
    EXPECT_EQ(inbox_.posted()[3].id, core::UM_SIGNED_IN_ELSEWHERE);
    ASSERT_TRUE(core::WaitForWorkers(30s));
    EXPECT_FALSE(ctx_->monitorRunning.get());
    EXPECT_FALSE(SessionMonitorRunning(*ctx_));
}

TEST_F(HotspotSimTest, StopWhenNotOnLineIsSuccess) {
    LogIn(kRoomyAccount);
    ClearRequests();
    StopNetworkAsync(*ctx_, env_, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(1));
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_STOP_RESULT);
    EXPECT_EQ(inbox_.posted()[0].wParam, 1u);
    EXPECT_EQ(inbox_.posted()[0].text, "");
    EXPECT_EQ(RequestsTo("network"), std::vector<std::string>{"/api/client/stopnetwork"});
    EXPECT_TRUE(RequestsTo("gateway").empty());
}

TEST_F(HotspotSimTest, StopLogsOutAtTheGateway) {
    LogIn(kRoomyAccount);
    JoinServiceNetwork();
    std::string text;
    ASSERT_TRUE(RunHandshake(*ctx_, text, env_)) << text;
    ASSERT_TRUE(IsOnline(kRoomyAccount));

    ClearRequests();
    EXPECT_TRUE(StopNetwork(*ctx_, text, env_)) << text;
    EXPECT_EQ(text, "");
    EXPECT_FALSE(IsOnline(kRoomyAccount));
    const auto gateway = RequestsTo("gateway");
    ASSERT_EQ(gateway.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the token after
    // it differs from run to run.
    EXPECT_EQ(gateway[0].rfind("/logout?token=", 0), 0u);

    // Off line again: the gateway intercepts the next probe and the whole handshake runs.
    ClearRequests();
    EXPECT_TRUE(RunHandshake(*ctx_, text, env_)) << text;
    // The same two requests as on a first connect, so the stop left nothing behind that shortens
    // the next handshake.
    EXPECT_EQ(RequestsTo("network").size(), 2u);
}

}  // namespace
}  // namespace tvl::hotspot
