// `watch` follows the session monitor's 30/60/5 s rhythm, so it runs here in-process on a
// virtual clock (the command's loop and the monitor on the same clock), against the simulator:
// every change of state is reported once, and a sign-in elsewhere ends it with a failure.
#include <json/json.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "client/cli/cli.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/worker_env.h"
#include "platform/clock.h"
#include "tests/cli/cli_fixture.h"

namespace tvl::test {
namespace {

using namespace std::chrono_literals;

class CliWatch : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        RunHereInTheSandbox();
        env_ = service::DefaultWorkerEnv();
        env_.clock = &clock_;
    }
    void TearDown() override {
        hotspot::ReopenSessionMonitors();
        CliTest::TearDown();
    }

    // The monitor and the command's loop both wait on the clock: the last poll is done.
    void BothWait() { ASSERT_TRUE(clock_.waitForBlocked(2, 30s)); }
    void AdvanceWhenBothWait(platform::Clock::Duration d) {
        BothWait();
        clock_.advance(d);
    }

    platform::VirtualClock clock_;
    service::WorkerEnv env_;  // the sandbox's endpoints, the monitor's waits on clock_
};

TEST_F(CliWatch, ReportsEveryChangeOnceAndEndsWhenSignedInElsewhere) {
    LogIn(kMonthly);
    ConnectFirstNetwork();
    const ProgramResult started = Ctl({"start"});
    ASSERT_EQ(started.status, 0) << Describe(started);

    std::ostringstream out;
    std::ostringstream err;
    ScriptedTerminal terminal;
    int status = -1;
    std::thread command([&] {
        const std::vector<std::string> args = {"--json", "watch", "--for", "3600"};
        status = cli::RunCli(args, {out, err, terminal, &clock_, env_});
    });

    AdvanceWhenBothWait(30s);  // first poll: on line; the monitor then waits 60 s
    BothWait();
    Json::Value body(Json::objectValue);
    body["mobile"] = kMonthly;
    body["clientId"] = Setting("clientid");
    body["message"] = "已被管理员下线";
    AdminPost("/admin/offline-message", body);
    AdvanceWhenBothWait(60s);  // the off-line message
    AdvanceWhenBothWait(5s);   // the same message again: not a change
    BothWait();
    Json::Value who(Json::objectValue);
    who["mobile"] = kMonthly;
    AdminPost("/admin/signed-in-elsewhere", who);
    AdvanceWhenBothWait(5s);  // 401: the monitor ends, and so does the watch
    command.join();

    EXPECT_EQ(status, 1) << out.str() << err.str();
    Json::Value v;
    std::istringstream in(out.str());
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) << out.str();
    EXPECT_FALSE(v["ok"].asBool());
    EXPECT_EQ(v["error"].asString(), "你的账号已在其他地方登录");
    EXPECT_EQ(v["ended"].asString(), "signed-in-elsewhere");
    const Json::Value& events = v["events"];
    ASSERT_EQ(events.size(), 3u) << v.toStyledString();
    EXPECT_EQ(events[0]["state"].asString(), "online");
    EXPECT_EQ(events[1]["state"].asString(), "offline");
    EXPECT_EQ(events[1]["message"].asString(), "已被管理员下线");
    EXPECT_EQ(events[2]["state"].asString(), "signed-in-elsewhere");
}

TEST_F(CliWatch, SixSilentPollsAfterOnLineReportOffLine) {
    LogIn(kMonthly);
    ConnectFirstNetwork();
    ASSERT_EQ(Ctl({"start"}).status, 0);

    std::ostringstream out;
    std::ostringstream err;
    ScriptedTerminal terminal;
    int status = -1;
    std::thread command([&] {
        const std::vector<std::string> args = {"watch", "--for", "200"};
        status = cli::RunCli(args, {out, err, terminal, &clock_, env_});
    });
    AdvanceWhenBothWait(30s);  // on line
    BothWait();
    Json::Value fault(Json::objectValue);
    fault["host"] = "network";
    fault["status"] = 500;
    AdminPost("/admin/faults", fault);
    AdvanceWhenBothWait(60s);  // silent poll 1
    for (int i = 2; i <= 6; ++i) {
        AdvanceWhenBothWait(5s);  // silent polls 2..6: the sixth reports off line
    }
    AdvanceWhenBothWait(200s);  // the end of --for
    command.join();

    EXPECT_EQ(status, 0) << err.str();
    const std::string text = out.str();
    const auto online = text.find("  on line\n");
    const auto offline = text.find("  off line\n");
    ASSERT_NE(online, std::string::npos) << text;
    ASSERT_NE(offline, std::string::npos) << text;
    EXPECT_LT(online, offline);
}

}  // namespace
}  // namespace tvl::test
