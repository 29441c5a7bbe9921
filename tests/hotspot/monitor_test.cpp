#include "client/hotspot/session_monitor.h"

#include <gtest/gtest.h>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "tests/hotspot/hotspot_fixture.h"
#include "tests/hotspot/inbox.h"

namespace tvl::hotspot {
namespace {

using namespace std::chrono_literals;

// The rhythm, written out here rather than taken from the code under test.
constexpr platform::Clock::Duration kFirstPoll = 30s;
// The wait after a poll that finds the session on line, whether or not that poll had anything to
// report.
constexpr platform::Clock::Duration kOnLineWait = 60s;
// The wait after silent polls and off-line messages alike, so a lost session is looked at again
// soon.
constexpr platform::Clock::Duration kOffLineWait = 5s;
// Silent polls needed before a session believed on line is reported off line. An on-line answer
// starts the count again, an off-line message leaves it as it is.
constexpr int kSilentPolls = 6;
using namespace testing;
using test::Answer;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;

using Mark = MonitorPoll::Mark;

TEST(JudgeMonitorPoll, Answers) {
    struct Case {
        const char* name;
        int http;
        std::string body;
        Mark mark;
        std::string text = {};
    };
    const Case cases[] = {
        {"netstatus 1", 200, ServiceJson(200, "{\"netstatus\":1}"), Mark::Online},
        {"netstatus number 0", 200, ServiceJson(200, "{\"netstatus\":0}"), Mark::None},
        {"netstatus text \"0\"", 200, ServiceJson(200, "{\"netstatus\":\"0\"}"), Mark::Online},
        {"netstatus empty text", 200, ServiceJson(200, "{\"netstatus\":\"\"}"), Mark::None},
        {"netstatus true", 200, ServiceJson(200, "{\"netstatus\":true}"), Mark::Online},
        {"netstatus false", 200, ServiceJson(200, "{\"netstatus\":false}"), Mark::None},
        {"netstatus 0.5", 200, ServiceJson(200, "{\"netstatus\":0.5}"), Mark::Online},
        {"netstatus null", 200, ServiceJson(200, "{\"netstatus\":null}"), Mark::None},
        {"netstatus missing", 200, ServiceJson(200, "{}"), Mark::None},
        {"netstatus empty array", 200, ServiceJson(200, "{\"netstatus\":[]}"), Mark::None},
        {"netstatus array", 200, ServiceJson(200, "{\"netstatus\":[0]}"), Mark::Online},
        {"netstatus object", 200, ServiceJson(200, "{\"netstatus\":{\"a\":0}}"), Mark::Online},
        {"data not an object", 200, ServiceJson(200, "5"), Mark::None},
        {"off-line message", 200,
         ServiceJson(200, "{\"netstatus\":1,\"offlinemsg\":\"您的设备已被下线\"}"),
         Mark::OfflineMessage, "您的设备已被下线"},
        {"off-line message empty", 200, ServiceJson(200, "{\"offlinemsg\":\"\"}"),
         Mark::OfflineMessage, ""},
        {"off-line message not a text", 200, ServiceJson(200, "{\"offlinemsg\":7}"),
         Mark::OfflineMessage, ""},
        {"off-line message null", 200, ServiceJson(200, "{\"netstatus\":1,\"offlinemsg\":null}"),
         Mark::Online},
        {"status 401", 200, ServiceJson(401, "{\"netstatus\":1}"), Mark::SignedOut},
        {"status 401 as a real", 200, "{\"status\":401.0}", Mark::SignedOut},
        {"status 403", 200, ServiceJson(403, "{\"netstatus\":1}"), Mark::None},
        {"status missing", 200, "{\"data\":{\"netstatus\":1}}", Mark::None},
        {"not JSON", 200, "<html></html>", Mark::None},
        {"HTTP 500", 500, ServiceJson(200, "{\"netstatus\":1}"), Mark::None},
        {"HTTP 302 not followed", 302, ServiceJson(401), Mark::None},
        {"no answer", -1, "", Mark::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonitorPoll poll = JudgeMonitorPoll(c.http, c.body);
        EXPECT_EQ(poll.mark, c.mark);
        EXPECT_EQ(poll.offlineMessage, c.text);
    }
}

// The monitor on the virtual clock against a scripted network host, one connection per poll.
class MonitorTest : public HotspotTest {
protected:
    // Starts the monitor the way the handshake worker does.
    void Start(const ScriptedPeer& network) {
        // The flag is raised before the start. The monitor lowers it when it ends, and a refused
        // start lowers it too, which ClosedMonitorsDoNotStart checks.
        ctx().monitorRunning = true;
        StartSessionMonitor(ctx(), inbox_.window(), EnvFor(network));
    }

    // Waits until the monitor is parked on the clock; returns how long it waits there.
    platform::Clock::Duration Parked() {
        // Reading a deadline makes sense only once the monitor is blocked on the clock. The check
        // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(clock_.waitForBlocked(1));
        // Deadlines are points in time, so the present is taken off: parked at 30 s until 90 s
        // gives a wait of 60 s.
        return clock_.nextDeadline() - clock_.now();
    }

    // Lets the parked monitor's wait run out: it polls once and parks again.
    // Returns the next wait; the messages of the poll are dispatched to the inbox.
    platform::Clock::Duration Poll() {
        // Moves exactly to the deadline, so one wait runs out and the following one is not
        // touched.
        clock_.advance(Parked());
        // Has to come before the drain. Until the monitor is parked again the poll may still be
        // under way and its message not yet posted.
        const auto next = Parked();
        inbox_.drain();
        return next;
    }

    // Each test gets a new fixture, so the message counts below start from zero.
    Inbox inbox_;
};

TEST_F(MonitorTest, FirstPollAfter30sThenEvery60sOnLine) {
    const std::string online = ServiceJson(200, "{\"netstatus\":1}");
    ScriptedPeer network({Answer(Ok(online)), Answer(Ok(online)), Answer(Ok(online))});
    Start(network);
    EXPECT_EQ(Parked(), kFirstPoll);
    EXPECT_EQ(network.connectionsAccepted(), 0);

    // On line while the window thinks it is not: one report.
    EXPECT_EQ(Poll(), kOnLineWait);
    ASSERT_EQ(inbox_.posted().size(), 1u);
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_MONITOR_STATE);
    EXPECT_EQ(inbox_.posted()[0].wParam, 1u);
    EXPECT_FALSE(inbox_.posted()[0].text.has_value());

    // The window has caught up: nothing more to say, still every 60 s.
    ctx().online = true;
    EXPECT_EQ(Poll(), kOnLineWait);
    EXPECT_EQ(Poll(), kOnLineWait);
    EXPECT_EQ(inbox_.posted().size(), 1u);

    // Each poll is signed with a fresh nonce and the connection closes after it.
    ASSERT_TRUE(network.finish());
    const auto requests = network.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(
        requests[2].bytes.rfind("GET /api/client/networkstatus HTTP/1.1\r\n" + ServiceBlock(), 0),
        0u);
    EXPECT_EQ(requests[0].bytes.find(ServiceBlock()), std::string::npos);
    EXPECT_EQ(network.connectionsAccepted(), 3);
}

// Takes the two answers that are easiest to confuse through the whole loop: the number 0 keeps the
// 5 s rhythm and posts nothing, the text "0" posts a report and moves to 60 s.
TEST_F(MonitorTest, NetstatusTextZeroIsOnLineNumberZeroIsNot) {
    ScriptedPeer network({Answer(Ok(ServiceJson(200, "{\"netstatus\":0}"))),
                          Answer(Ok(ServiceJson(200, "{\"netstatus\":\"0\"}")))});
    Start(network);
    EXPECT_EQ(Poll(), kOffLineWait);
    EXPECT_TRUE(inbox_.posted().empty());
    EXPECT_EQ(Poll(), kOnLineWait);
    ASSERT_EQ(inbox_.posted().size(), 1u);
    EXPECT_EQ(inbox_.posted()[0].wParam, 1u);
}

// An off-line message is reported at each poll that brings one, not only when the state changes.
TEST_F(MonitorTest, OfflineMessageEveryFiveSeconds) {
    const std::string message =
        ServiceJson(200, "{\"netstatus\":0,\"offlinemsg\":\"您已被挤下线\"}");
    ScriptedPeer network({Answer(Ok(message)), Answer(Ok(message)), Answer(Ok(message))});
    ctx().online = true;
    Start(network);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Poll(), kOffLineWait);
        // The inbox is not cleared between polls, so poll i must leave i messages and back() is
        // the newest.
        ASSERT_EQ(inbox_.posted().size(), static_cast<std::size_t>(i));
        EXPECT_EQ(inbox_.posted().back().id, core::UM_MONITOR_STATE);
        EXPECT_EQ(inbox_.posted().back().wParam, 0u);
        EXPECT_EQ(inbox_.posted().back().text, "您已被挤下线");
    }
}

// Every kind of poll that shows nothing: transport failures and answers without a mark.
std::vector<test::PeerScript> SilentPolls(int count) {
    // The 403 and 302 answers carry netstatus 1 on purpose: if either were taken for a normal
    // answer, a 60 s wait would give it away. The last kind reads the request and closes without
    // an answer.
    const test::PeerScript kinds[] = {
        Answer(HttpReply(500, "")),
        Answer(Ok("not json")),
        Answer(Ok(ServiceJson(403, "{\"netstatus\":1}"))),
        Answer(Ok(ServiceJson(200, "{\"netstatus\":0}"))),
        Answer(HttpReply(302, ServiceJson(200, "{\"netstatus\":1}"), "Location: /elsewhere\r\n")),
        {test::ReadRequest(), test::Close()},
    };
    std::vector<test::PeerScript> scripts;
    for (int i = 0; i < count; ++i) {
        // The kinds are used in turn, so six scripts hold each kind once and five leave out the
        // closed connection.
        scripts.push_back(kinds[i % std::size(kinds)]);
    }
    return scripts;
}

TEST_F(MonitorTest, SixSilentPollsReportOffLineOnce) {
    ScriptedPeer network(SilentPolls(12));
    // Nothing lowers the flag after the first report, so the session still counts as on line and
    // the second run of six can report too.
    ctx().online = true;
    Start(network);
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Poll(), kOffLineWait);
        // The sixth poll reports; the count starts again, so the twelfth reports next.
        const std::size_t reports = i / kSilentPolls;
        // The integer division gives 0 for polls 1 to 5, 1 for 6 to 11 and 2 for 12.
        ASSERT_EQ(inbox_.posted().size(), reports);
    }
    for (const Posted& p : inbox_.posted()) {
        EXPECT_EQ(p.id, core::UM_MONITOR_STATE);
        EXPECT_EQ(p.wParam, 0u);
        EXPECT_FALSE(p.text.has_value());
    }
    // Only the requests of the twelve polls: a 302 is not followed.
    ASSERT_TRUE(network.finish());
    EXPECT_EQ(network.requests().size(), 12u);
}

// The flag is left down here, so six silent polls tell the window nothing it does not already
// believe.
TEST_F(MonitorTest, SilentPollsReportNothingWhileOffLine) {
    ScriptedPeer network(SilentPolls(6));
    Start(network);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Poll(), kOffLineWait);
    }
    EXPECT_TRUE(inbox_.posted().empty());
}

TEST_F(MonitorTest, OnLineAnswerResetsTheCount) {
    std::vector<test::PeerScript> scripts = SilentPolls(5);
    // Takes the sixth place, just where another silent poll would have reported.
    scripts.push_back(Answer(Ok(ServiceJson(200, "{\"netstatus\":1}"))));
    for (auto& s : SilentPolls(6)) {
        scripts.push_back(s);
    }
    ScriptedPeer network(scripts);
    ctx().online = true;
    Start(network);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Poll(), kOffLineWait);
    }
    EXPECT_EQ(Poll(), kOnLineWait);
    // Empty for two reasons: the count did not reach six, and the on-line answer agrees with the
    // flag.
    EXPECT_TRUE(inbox_.posted().empty());
    // Five more after the reset are still silent; the sixth reports.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Poll(), kOffLineWait);
    }
    EXPECT_TRUE(inbox_.posted().empty());
    EXPECT_EQ(Poll(), kOffLineWait);
    EXPECT_EQ(inbox_.posted().size(), 1u);
}

// Five silent polls, a message, one silent poll. Had the message cleared the count, the last poll
// would be the first of a new run and the second report would not come.
TEST_F(MonitorTest, OffLineMessageKeepsTheCount) {
    std::vector<test::PeerScript> scripts = SilentPolls(5);
    scripts.push_back(Answer(Ok(ServiceJson(200, "{\"offlinemsg\":\"m\"}"))));
    scripts.push_back(SilentPolls(1)[0]);
    ScriptedPeer network(scripts);
    ctx().online = true;
    Start(network);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Poll(), kOffLineWait);
    }
    ASSERT_EQ(inbox_.posted().size(), 1u);
    EXPECT_EQ(inbox_.posted()[0].text, "m");
    EXPECT_EQ(Poll(), kOffLineWait);  // the sixth silent poll
    ASSERT_EQ(inbox_.posted().size(), 2u);
    // A report that comes from counting has no text, which tells it from one that passes on the
    // service's message.
    EXPECT_FALSE(inbox_.posted()[1].text.has_value());
}

TEST_F(MonitorTest, SignedOutEndsTheMonitor) {
    ScriptedPeer network({Answer(Ok(ServiceJson(401, "{}", "用户验证失败")))});
    Start(network);
    clock_.advance(Parked());
    ASSERT_TRUE(inbox_.waitFor(1));
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_SIGNED_IN_ELSEWHERE);
    EXPECT_EQ(inbox_.posted()[0].wParam, 0u);
    EXPECT_FALSE(inbox_.posted()[0].text.has_value());
    ASSERT_TRUE(core::WaitForWorkers(10s));
    EXPECT_FALSE(ctx().monitorRunning.get());
    EXPECT_FALSE(SessionMonitorRunning(ctx()));
    EXPECT_EQ(clock_.blockedCount(), 0u);

    // The next start runs a new monitor, again 30 s before its first poll.
    ScriptedPeer next({});
    Start(next);
    EXPECT_EQ(Parked(), kFirstPoll);
}

TEST_F(MonitorTest, AnswerNestedTooDeepIsASilentPoll) {
    // Past the JSON reader's depth limit: read as "not JSON", and the monitor keeps polling.
    const std::string deep(1001, '[');
    ScriptedPeer network({Answer(Ok(deep)), Answer(Ok(deep))});
    Start(network);
    EXPECT_EQ(Poll(), kOffLineWait);
    EXPECT_EQ(Poll(), kOffLineWait);
    EXPECT_EQ(network.connectionsAccepted(), 2);
    EXPECT_TRUE(SessionMonitorRunning(ctx()));
    EXPECT_TRUE(StopSessionMonitor(ctx(), 10s));
    EXPECT_FALSE(ctx().monitorRunning.get());
}

TEST_F(MonitorTest, StopEndsAWaitingMonitorWithoutAWord) {
    ScriptedPeer network({Answer(Ok(ServiceJson(200, "{\"netstatus\":0}")))});
    Start(network);
    EXPECT_EQ(Poll(), kOffLineWait);
    // The clock stands still, so the stop itself has to wake the monitor from its 5 s wait.
    EXPECT_TRUE(StopSessionMonitor(ctx(), 10s));
    EXPECT_FALSE(ctx().monitorRunning.get());
    EXPECT_FALSE(SessionMonitorRunning(ctx()));
    ASSERT_TRUE(core::WaitForWorkers(10s));
    // Without this, a message posted on the way out would stay in the queue and the empty list
    // would prove nothing.
    inbox_.drain();
    EXPECT_TRUE(inbox_.posted().empty());
    EXPECT_EQ(network.connectionsAccepted(), 1);
}

TEST_F(MonitorTest, StopDuringTheFirstWaitSendsNothing) {
    ScriptedPeer network({});
    Start(network);
    EXPECT_EQ(Parked(), kFirstPoll);
    EXPECT_TRUE(StopSessionMonitor(ctx(), 10s));
    EXPECT_EQ(network.connectionsAccepted(), 0);
    // Stopping when none runs is a no-op.
    EXPECT_TRUE(StopSessionMonitor(ctx(), 0ms));
}

TEST_F(MonitorTest, ClosedMonitorsDoNotStart) {
    ScriptedPeer network({});
    Start(network);
    EXPECT_EQ(Parked(), kFirstPoll);
    EXPECT_TRUE(CloseSessionMonitors(10s));
    EXPECT_FALSE(ctx().monitorRunning.get());

    Start(network);  // after shutdown began: refused, the flag cleared again
    EXPECT_FALSE(ctx().monitorRunning.get());
    EXPECT_FALSE(SessionMonitorRunning(ctx()));
    ReopenSessionMonitors();

    Start(network);
    EXPECT_EQ(Parked(), kFirstPoll);
    EXPECT_TRUE(SessionMonitorRunning(ctx()));
}

TEST_F(MonitorTest, MonitorLoopOnTheCallingThread) {
    ScriptedPeer network({Answer(Ok(ServiceJson(401)))});
    ctx().monitorRunning = true;
    // MonitorLoop holds this thread until the 401 ends it, so another thread has to move the
    // clock. Parked() keeps that thread back until the loop is really waiting.
    std::thread driver([&] { clock_.advance(Parked()); });
    MonitorLoop(ctx(), inbox_.window(), EnvFor(network));
    driver.join();
    // The loop lowers the flag itself, without help from the worker that normally runs it.
    EXPECT_FALSE(ctx().monitorRunning.get());
    ASSERT_TRUE(inbox_.waitFor(1));
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_SIGNED_IN_ELSEWHERE);
}

}  // namespace
}  // namespace tvl::hotspot
