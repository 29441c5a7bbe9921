// The online-devices window's choices against the service simulator: an account at its limit of
// three devices (A, B, C) on a service network, the handshake's "kick" text, then a press in the
// window; the simulator's request log shows what the kick handshake asked for.
#include <json/json.h>

#include <gtest/gtest.h>

#include <optional>

#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/hotspot/handshake.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/account.h"
#include "client/service/worker_env.h"
#include "client/ui/windows/kick_window.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui_windows/windows_fixture.h"

namespace tvl::ui::testing {
namespace {

using namespace std::chrono_literals;
using test::JsonObject;

// The account made in SetUp, the devices added to it and the login all have to use this same
// number.
constexpr const char* kMobile = "13700137000";

enum class Choice { SecondRowTwice, Auto, Close };

// SetUp brings the account to its limit, RunWith takes one handshake from the refusal through the
// window to the worker's result, and StartRequests reads back what was sent. The tests then differ
// only in the button pressed and in what they expect in the log.
struct KickSimTest : WindowsTest {
    void SetUp() override {
        WindowsTest::SetUp();
        platform::SetAnsiCodeset("UTF-8");
        sim_ = std::make_unique<test::SimulatorProcess>(TAVRINSIM_PATH, dir_.path());
        ASSERT_TRUE(sim_->ready()) << "tavrinsim did not start";
        // Only possible once the simulator is up, since the simulator supplies the file.
        // Everything that talks to the service, the login below included, comes after this.
        endpoints_.emplace(sim_->endpointsFile());
        Admin("/admin/accounts",
              JsonObject(
                  {{"mobile", kMobile}, {"password", test::kSeedPassword}, {"maxDevices", 3}}));
        // Three devices on an account with maxDevices 3 leave no room for this client,
        // PC-SIM-0001, so its handshake is refused. The ids become DEV-A, DEV-B and DEV-C.
        for (const char* name : {"A", "B", "C"}) {
            Admin("/admin/devices", JsonObject({{"mobile", kMobile},
                                                {"clientId", std::string("DEV-") + name},
                                                {"method", name}}));
        }
        Json::Value networks(Json::arrayValue);
        networks.append(JsonObject({{"ssid", "Tavrin-Free"}, {"quality", 80}, {"flags", 1}}));
        Admin(
            "/admin/radio",
            JsonObject({{"adapter", true}, {"mac", "00:11:22:33:44:55"}, {"networks", networks}}));

        env_ = service::DefaultWorkerEnv();
        env_.clock = &serviceClock_;
        ctx_ = std::make_unique<core::ClientContext>(
            core::ClientContext::Paths{dir_.path(), dir_.path()});
        ctx_->clientId = "PC-SIM-0001";
        ctx_->proxyNode = "node-sh-01";
        ctx_->userName = kMobile;
        ctx_->password = test::kSeedPassword;
        const service::CallResult login = service::Login(*ctx_, env_);
        // A failed ASSERT here skips the test body, yet TearDown still runs, so TearDown must cope
        // with a half-finished SetUp.
        ASSERT_TRUE(login.ok) << login.text;
    }
    void TearDown() override {
        // Null when SetUp stopped before the context was made.
        if (ctx_) {
            EXPECT_TRUE(hotspot::StopSessionMonitor(*ctx_, 40s));
        }
        // Workers use the context and may still be talking to the simulator, so they have to
        // finish before either is destroyed below.
        EXPECT_TRUE(core::WaitForWorkers(40s));
        ctx_.reset();
        sim_.reset();
        endpoints_.reset();
        WindowsTest::TearDown();
    }

    // The ASSERT leaves only this helper: the failure is recorded, but the caller carries on with
    // its next step.
    void Admin(const std::string& path, const Json::Value& body) {
        int status = 0;
        const Json::Value answer = sim_->adminPost(path, body, &status);
        ASSERT_EQ(status, 200) << path << ": " << answer.toStyledString();
    }
    // Returns the whole targets, query included and in log order, so a test can check both how
    // many starts were sent and which device each one names.
    std::vector<std::string> StartRequests() {
        std::vector<std::string> targets;
        const Json::Value log = sim_->adminGet("/admin/requests?host=network");
        for (const auto& r : log["requests"]) {
            const std::string target = r["target"].asString();
            if (target.starts_with("/api/client/startnetwork")) {
                targets.push_back(target);
            }
        }
        return targets;
    }

    // The handshake finds the limit; the window runs with its text and `choice` is pressed.
    bool RunWith(Choice choice) {
        std::string text;
        EXPECT_FALSE(hotspot::RunHandshake(*ctx_, text, env_));
        EXPECT_TRUE(text.starts_with("kick")) << text;
        // Drops the requests of the handshake just made, so that StartRequests counts only what
        // the press in the window causes.
        Admin("/admin/requests/clear", Json::Value(Json::objectValue));
        Watchdog watchdog(loop);
        owner.whileRunning([&](Window& w) {
            // Collected once, before any press, so both presses of SecondRowTwice go to the same
            // element. Rows follow the order of the devices: index 1 is B.
            const std::vector<Element> rows = ElementsWithId(w, "kick");
            ASSERT_EQ(rows.size(), 3u);
            switch (choice) {
                case Choice::SecondRowTwice:
                    PostClick(w, rows[1]);
                    PostClick(w, rows[1]);  // a double click
                    break;
                case Choice::Auto:
                    PostClick(w, w.view()->findById("kickauto"));
                    break;
                case Choice::Close:
                    PostClick(w, w.view()->findById("close"));
                    break;
            }
        });
        const bool started = RunKickWindow(owner, &pack, text, {ctx_.get(), &env_});
        // After Close no worker was started, so no result would come and the wait would not end.
        if (started) {  // the worker reports to the owner
            backend.iterateUntil([&] {
                for (const auto& p : owner.posted) {
                    if (p.id == core::UM_NETWORK_RESULT) {
                        return true;
                    }
                }
                return false;
            });
        }
        return started;
    }

    platform::testing::TempDir dir_;
    // env_ holds a pointer to this clock, so it has to outlive every use of env_.
    platform::VirtualClock serviceClock_{1718000000};
    std::unique_ptr<test::SimulatorProcess> sim_;
    // Optional because it can be built only from the running simulator's file, and because
    // TearDown has to end it at a chosen point.
    std::optional<test::ScopedEndpoints> endpoints_;
    service::WorkerEnv env_;
    std::unique_ptr<core::ClientContext> ctx_;
};

// The second row carries DEV-B, so the one request has to end with "&off_client=DEV-B". Exactly
// one start shows that the second press did not send another handshake.
TEST_F(KickSimTest, SecondRowNamesItsDeviceOnceEvenWhenPressedTwice) {
    EXPECT_TRUE(RunWith(Choice::SecondRowTwice));
    const auto starts = StartRequests();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].ends_with("&off_client=DEV-B")) << starts[0];
    EXPECT_EQ(ctx_->offClient.get(), "DEV-B");
}

TEST_F(KickSimTest, KickautoStartsWithoutNamingADevice) {
    // A device left from an earlier choice. If the automatic choice did not clear it, the request
    // could name that device; the test wants no off_client in the request and an empty value in
    // the context.
    ctx_->offClient = std::string("stale");
    EXPECT_TRUE(RunWith(Choice::Auto));
    const auto starts = StartRequests();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].find("off_client"), std::string::npos) << starts[0];
    EXPECT_EQ(ctx_->offClient.get(), "");
}

TEST_F(KickSimTest, CloseSendsNothing) {
    EXPECT_FALSE(RunWith(Choice::Close));
    EXPECT_TRUE(StartRequests().empty());
    // RunWith does not wait in this case, so the messages the owner has received so far are
    // checked directly for a worker's result.
    for (const auto& p : owner.posted) {
        EXPECT_NE(p.id, core::UM_NETWORK_RESULT);
    }
}

}  // namespace
}  // namespace tvl::ui::testing
