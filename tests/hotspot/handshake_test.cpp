#include "client/hotspot/handshake.h"

#include <gtest/gtest.h>

#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/hotspot/session_monitor.h"
#include "platform/codepage.h"
#include "tests/hotspot/hotspot_fixture.h"
#include "tests/hotspot/inbox.h"

namespace tvl::hotspot {
namespace {

using namespace std::chrono_literals;

// How long the session monitor is expected to wait before its first poll.
constexpr platform::Clock::Duration kFirstWait = 30s;
using namespace testing;
using test::Answer;
using test::HeaderOf;
using test::HeadOf;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;
using test::TargetOf;

const std::string kLocation =
    "http://10.1.0.1:2060/login?gw_address=10.1.0.1&gw_port=2060&gw_id=GW01"
    "&mac=00:11:22:33:44:55&url=x";
// The values of kLocation in the order of the start request. The extra "url" key of the redirect
// is not passed on.
const std::string kStartTarget =
    "/api/client/startnetwork?gw_id=GW01&gw_address=10.1.0.1&gw_port=2060"
    "&mac=00:11:22:33:44:55";
const std::string kGranted = "{\"message\":\"ok\",\"status\":200}";
// One device of two allowed, so the device check passes and the run goes on to the start.
const std::string kRoomLeft =
    "{\"maxdevicecount\":2,\"onlinedevices\":[{\"clientId\":\"A\",\"method\":\"phone\"}]}";

// The URL goes into the JSON unescaped, so it must not contain quotes or backslashes.
std::string StartData(const std::string& url) {
    return "{\"url\":\"" + url + "\"}";
}

using HandshakeTest = HotspotTest;

TEST_F(HandshakeTest, FullRunReachesTheGateway) {
    // Each script serves one connection, in order: the probe is intercepted, then the
    // authorisation is granted. The gateway has to exist before the network peer, because its URL
    // is part of the start answer.
    ScriptedPeer gateway({Intercept(kLocation), BareAnswer(kGranted)});
    ScriptedPeer network({ServiceAnswer(200, kRoomLeft),
                          ServiceAnswer(200, StartData(gateway.url("/auth?token=t1")))});
    // Filled beforehand to show that a successful run clears the text instead of leaving it alone.
    std::string text = "stale";
    EXPECT_TRUE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(gateway.finish());
    ASSERT_TRUE(network.finish());

    const auto g = gateway.requests();
    const auto n = network.requests();
    ASSERT_EQ(g.size(), 2u);
    ASSERT_EQ(n.size(), 2u);
    // The probe is a plain GET without service headers.
    EXPECT_EQ(TargetOf(g[0].bytes), "/");
    // rfind with position 0 matches only at the start, so these checks compare prefixes. The
    // probe's Host line must follow its request line directly.
    EXPECT_EQ(g[0].bytes.rfind("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u);
    EXPECT_EQ(HeaderOf(g[0].bytes, "X-CLIENT-ID"), "");
    // Device check and start carry the service block; the authorisation the start's block.
    const std::string block = ServiceBlock();
    EXPECT_EQ(n[0].bytes.rfind("GET /api/client/networkstatus HTTP/1.1\r\n" + block, 0), 0u);
    EXPECT_EQ(n[1].bytes.rfind("GET " + kStartTarget + " HTTP/1.1\r\n" + block, 0), 0u);
    EXPECT_EQ(g[1].bytes.rfind("GET /auth?token=t1 HTTP/1.1\r\n" + block, 0), 0u);
    EXPECT_EQ(ctx().offClient.get(), "");
    EXPECT_FALSE(ctx().online.get());  // the window's flag, not the handshake's
}

// An answer that is not a gateway's interception proves that the probe got through, so even 404 or
// 500 counts as success. The service is then not contacted at all.
TEST_F(HandshakeTest, ProbeWithAnyStatusMeansOnlineAlready) {
    for (const int status : {200, 204, 404, 500}) {
        SCOPED_TRACE(status);
        ScriptedPeer gateway({Answer(HttpReply(status, "page"))});
        ScriptedPeer network({});
        std::string text = "stale";
        EXPECT_TRUE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
        EXPECT_EQ(text, "");
        EXPECT_TRUE(gateway.finish());
        EXPECT_EQ(network.connectionsAccepted(), 0);
    }
}

TEST_F(HandshakeTest, NoGatewayInterception) {
    const test::PeerScript probes[] = {
        {test::ReadRequest(), test::Close()},  // no route: closed without a byte
        {test::ReadRequest(),
         test::Send("HTTP/1.1 307 Temporary Redirect\r\nLocation: "
                    "http://gw/?gw_id=G\r\n"),
         test::Close()},
        {test::ReadRequest(), test::Send("garbage"), test::Close()},
    };
    for (const auto& probe : probes) {
        ScriptedPeer gateway({probe});
        ScriptedPeer network({});
        std::string text;
        EXPECT_FALSE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
        EXPECT_EQ(text, "获取路由信息失败");
        EXPECT_TRUE(gateway.finish());
        EXPECT_EQ(network.connectionsAccepted(), 0);
    }
    // Nobody listening on the probe address at all.
    ScriptedPeer network({});
    service::WorkerEnv env = EnvFor(network);
    std::string text;
    EXPECT_FALSE(RunHandshake(ctx(), text, env));
    EXPECT_EQ(text, "获取路由信息失败");
}

TEST_F(HandshakeTest, InterceptionWithoutLocationStartsWithEmptyValues) {
    ScriptedPeer gateway(
        {{test::ReadRequest(), test::Send("HTTP/1.0 307 Temporary Redirect\r\nServer: gw\r\n"),
          test::Close()}});
    // The missing Location is no failure by itself: the four values are just empty and the run
    // continues. The 403 ends it at the start request, so the gateway needs no second script.
    ScriptedPeer network({ServiceAnswer(200, kRoomLeft), ServiceAnswer(403, "{}", "X")});
    std::string text;
    EXPECT_FALSE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
    ASSERT_TRUE(network.finish());
    ASSERT_EQ(network.requests().size(), 2u);
    EXPECT_EQ(TargetOf(network.requests()[1].bytes),
              "/api/client/startnetwork?gw_id=&gw_address=&gw_port=&mac=");
}

TEST_F(HandshakeTest, DeviceLimitRule) {
    // The limit is reached when the maximum is above zero and at least that many devices are
    // online: 3 of 3 and 4 of 3 reach it, 2 of 3 does not. A maximum of zero or below means no
    // limit, so 2 devices under a maximum of 0 pass.
    const struct {
        int max, online;
        bool reached;
    } cases[] = {
        {3, 3, true},  {3, 2, false}, {3, 4, true},   {1, 1, true},  {1, 0, false},
        {0, 0, false}, {0, 2, false}, {-1, 2, false}, {2, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceLimitReached(c.max, c.online), c.reached) << c.max << " " << c.online;
    }
}

TEST_F(HandshakeTest, DeviceCheckAnswers) {
    const std::string three = "[{\"clientId\":\"A\"},{\"clientId\":\"B\"},{\"clientId\":\"C\"}]";
    const std::string two = "[{\"clientId\":\"A\"},{\"clientId\":\"B\"}]";
    struct Case {
        const char* name;
        std::string answer;  // the device check's body
        bool kick;           // else the run goes on to the start step
    };
    // The device check stops the run only when it clearly shows a reached limit. A maximum that is
    // missing or a text counts as no limit, missing devices count as none, and an unreadable
    // answer or an inner status of 500 lets the run go on. A real maximum is cut, not rounded: 2.9
    // becomes 2, which two devices reach, while 3 would leave room. Devices given as an object are
    // counted by members.
    const Case cases[] = {
        {"three of three",
         ServiceJson(200, "{\"maxdevicecount\":3,\"onlinedevices\":" + three + "}"), true},
        {"two of three", ServiceJson(200, "{\"maxdevicecount\":3,\"onlinedevices\":" + two + "}"),
         false},
        {"devices as an object",
         ServiceJson(200, "{\"maxdevicecount\":2,\"onlinedevices\":{\"a\":1,\"b\":2}}"), true},
        {"maximum as a real",
         ServiceJson(200, "{\"maxdevicecount\":2.9,\"onlinedevices\":" + two + "}"), true},
        {"maximum 0", ServiceJson(200, "{\"maxdevicecount\":0,\"onlinedevices\":" + three + "}"),
         false},
        {"maximum missing", ServiceJson(200, "{\"onlinedevices\":" + three + "}"), false},
        {"maximum as a text",
         ServiceJson(200, "{\"maxdevicecount\":\"3\",\"onlinedevices\":" + three + "}"), false},
        {"devices missing", ServiceJson(200, "{\"maxdevicecount\":1}"), false},
        {"devices as a text", ServiceJson(200, "{\"maxdevicecount\":1,\"onlinedevices\":\"x\"}"),
         false},
        {"status 500 inside the answer",
         ServiceJson(500, "{\"maxdevicecount\":1,\"onlinedevices\":" + three + "}"), false},
        {"not JSON", "<html>oops</html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer gateway({Intercept(kLocation)});
        // The start is refused, which shows the run got there without a gateway to call.
        ScriptedPeer network({Answer(Ok(c.answer)), ServiceAnswer(403, "{}", "busy")});
        std::string text;
        EXPECT_FALSE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
        if (c.kick) {
            // The text is "kick" followed by the whole answer body, so the receiver can read the
            // device list from it. The single request shows that the start was not sent.
            EXPECT_EQ(text, "kick" + c.answer);
            EXPECT_EQ(network.requests().size(), 1u);
        } else {
            // Getting the start's refusal as the text proves that the device check let the run
            // pass.
            EXPECT_EQ(text, "APP服务器:busy(403)");
            ASSERT_TRUE(network.finish());
            EXPECT_EQ(network.requests().size(), 2u);
        }
    }
}

TEST_F(HandshakeTest, KickTextCarriesTheAnswerInTheAnsiCodePage) {
    // The answer arrives as UTF-8, but the reported text is in the ANSI code page. Under GBK the
    // Chinese method name changes its bytes, so a text passed on unconverted would fail here. The
    // "kick" prefix is ASCII and the same in both.
    platform::SetAnsiCodeset("GBK");
    const std::string answer = ServiceJson(
        200, "{\"maxdevicecount\":1,\"onlinedevices\":[{\"clientId\":\"A\",\"method\":\"手机\"}]}");
    ScriptedPeer gateway({Intercept(kLocation)});
    ScriptedPeer network({Answer(Ok(answer))});
    std::string text;
    EXPECT_FALSE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
    EXPECT_EQ(text, "kick" + platform::ConvertCodeset(answer, "UTF-8", "GBK"));
    EXPECT_EQ(NoGatewayText(), platform::ConvertCodeset("获取路由信息失败", "UTF-8", "GBK"));
}

TEST_F(HandshakeTest, FailureTexts) {
    struct Case {
        const char* name;
        test::PeerScript check;
        test::PeerScript start;  // empty: not reached
        std::string text;
    };
    // A step that gets no usable reply reports the fixed connection text, and a refusal by the
    // start reports the service's message with its status in brackets. A 401 differs by step: the
    // device check turns it into the request to log in again, while the start reports it like any
    // other refusal. A start answer that is not JSON has neither message nor status, hence the
    // empty message and the 0.
    const Case cases[] = {
        {"device check not reached",
         Answer(HttpReply(500, "")),
         {},
         "[APP服务器]无法连接或连接超时"},
        {"device check refused with 401",
         ServiceAnswer(401, "{}", "用户验证失败"),
         {},
         "请重新登录"},
        {"start not reached", ServiceAnswer(200, kRoomLeft), Answer(HttpReply(404, "")),
         "[APP服务器]无法连接或连接超时"},
        {"start refused with 403", ServiceAnswer(200, kRoomLeft),
         ServiceAnswer(403, "{}", "设备未授权"), "APP服务器:设备未授权(403)"},
        {"start refused with 401", ServiceAnswer(200, kRoomLeft),
         ServiceAnswer(401, "{}", "用户验证失败"), "APP服务器:用户验证失败(401)"},
        {"start answer not JSON", ServiceAnswer(200, kRoomLeft), Answer(Ok("nope")),
         "APP服务器:(0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer gateway({Intercept(kLocation)});
        // The network peer gets a start script only where the run should come that far, so the
        // request count below shows whether it stopped after the device check.
        std::vector<test::PeerScript> scripts{c.check};
        if (!c.start.empty()) {
            scripts.push_back(c.start);
        }
        ScriptedPeer network(scripts);
        std::string text;
        EXPECT_FALSE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(network.finish());
        EXPECT_EQ(network.requests().size(), scripts.size());
    }
}

TEST_F(HandshakeTest, GatewayAuthorisationMustBeABareGrant) {
    struct Case {
        const char* name;
        test::PeerScript answer;  // the gateway's second connection; empty: never called
        // Besides the empty value, "-" makes the start answer carry no url at all, and any other
        // text is sent as the url.
        std::string url;          // "": the gateway's /auth URL
    };
    // The grant counts only when it comes bare: the same JSON inside a proper HTTP 200 reply is
    // refused, although the service's own answers do come as HTTP.
    const Case cases[] = {
        {"well-formed HTTP 200", Answer(Ok(kGranted)), ""},
        {"bare refusal", BareAnswer("{\"message\":\"no\",\"status\":401}"), ""},
        {"bare answer without the grant", BareAnswer("{\"status\": 200}"), ""},
        {"closed without a byte", {test::ReadRequest(), test::Close()}, ""},
        {"url missing", {}, "-"},
        {"url not http", {}, "ftp://127.0.0.1/auth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<test::PeerScript> scripts{Intercept(kLocation)};
        if (!c.answer.empty()) {
            scripts.push_back(c.answer);
        }
        ScriptedPeer gateway(scripts);
        const std::string url = c.url.empty() ? gateway.url("/auth?token=t") : c.url;
        ScriptedPeer network({ServiceAnswer(200, kRoomLeft),
                              ServiceAnswer(200, url == "-" ? "{}" : StartData(url))});
        std::string text = "stale";
        EXPECT_FALSE(RunHandshake(ctx(), text, EnvFor(gateway, network)));
        // A failure at this last step returns false with an empty text, unlike the earlier steps,
        // which explain themselves. Callers must therefore go by the return value and not by the
        // text.
        EXPECT_EQ(text, "");
        EXPECT_TRUE(gateway.finish());
        // For a missing url or one that is not http, the only connection is the probe: the run
        // ends without calling the gateway again.
        EXPECT_EQ(gateway.requests().size(), scripts.size());
    }
}

TEST_F(HandshakeTest, KickVariantSkipsTheDeviceCheckAndNamesTheDevice) {
    for (const std::string device : {"ANDROID-7F3A21", ""}) {
        SCOPED_TRACE(device);
        ScriptedPeer gateway({Intercept(kLocation), BareAnswer(kGranted)});
        // Only the start is scripted: were the device check still sent, it would take this answer,
        // and the request would not match the expected target.
        ScriptedPeer network({ServiceAnswer(200, StartData(gateway.url("/auth?token=k")))});
        // The kick run takes the device from the context and not from an argument, so it must be
        // set before the call. An empty one gives the same target as a normal start, without
        // off_client.
        ctx().offClient = device;
        std::string text;
        EXPECT_TRUE(RunKickHandshake(ctx(), text, EnvFor(gateway, network)));
        EXPECT_EQ(text, "");
        ASSERT_TRUE(network.finish());
        ASSERT_EQ(network.requests().size(), 1u);
        const std::string expected =
            device.empty() ? kStartTarget : kStartTarget + "&off_client=" + device;
        EXPECT_EQ(network.requests()[0].bytes.rfind(
                      "GET " + expected + " HTTP/1.1\r\n" + ServiceBlock(), 0),
                  0u);
    }
}

// The workers: which message they post, and the monitor a success starts.
class HandshakeWorkerTest : public HotspotTest {
protected:
    // Stands in for the window that the workers post their result messages to.
    Inbox inbox_;
};

TEST_F(HandshakeWorkerTest, DeviceLimitPostsKickRequired) {
    const std::string answer =
        ServiceJson(200, "{\"maxdevicecount\":1,\"onlinedevices\":[{\"clientId\":\"A\"}]}");
    ScriptedPeer gateway({Intercept(kLocation)});
    ScriptedPeer network({Answer(Ok(answer))});
    const service::WorkerEnv env = EnvFor(gateway, network);
    StartNetworkAsync(ctx(), env, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(1));
    ASSERT_TRUE(core::WaitForWorkers(10s));
    inbox_.drain();
    ASSERT_EQ(inbox_.posted().size(), 1u);
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_KICK_REQUIRED);
    EXPECT_EQ(inbox_.posted()[0].wParam, 0u);
    EXPECT_EQ(inbox_.posted()[0].text, "kick" + answer);
    EXPECT_FALSE(ctx().monitorRunning.get());
}

TEST_F(HandshakeWorkerTest, FailurePostsNetworkResult) {
    ScriptedPeer gateway({Intercept(kLocation)});
    ScriptedPeer network({ServiceAnswer(401, "{}", "x")});
    const service::WorkerEnv env = EnvFor(gateway, network);
    StartNetworkAsync(ctx(), env, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(1));
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_NETWORK_RESULT);
    EXPECT_EQ(inbox_.posted()[0].wParam, 0u);
    EXPECT_EQ(inbox_.posted()[0].text, "请重新登录");
    EXPECT_FALSE(ctx().monitorRunning.get());
}

TEST_F(HandshakeWorkerTest, KickWorkerReportsWithNetworkResult) {
    ScriptedPeer gateway({Intercept(kLocation)});
    ScriptedPeer network({ServiceAnswer(404, "{}", "kick target gone")});
    const service::WorkerEnv env = EnvFor(gateway, network);
    StartNetworkKickAsync(ctx(), env, "IPAD-0C44", inbox_.window());
    EXPECT_EQ(ctx().offClient.get(), "IPAD-0C44");
    ASSERT_TRUE(inbox_.waitFor(1));
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_NETWORK_RESULT);
    EXPECT_EQ(inbox_.posted()[0].wParam, 0u);
    EXPECT_EQ(inbox_.posted()[0].text, "APP服务器:kick target gone(404)");
    ASSERT_TRUE(network.finish());
    EXPECT_NE(network.requests()[0].bytes.find("&off_client=IPAD-0C44 HTTP/1.1"),
              std::string::npos);

    // No device named: stored as empty.
    StartNetworkKickAsync(ctx(), env, std::nullopt, 0);
    EXPECT_EQ(ctx().offClient.get(), "");
}

TEST_F(HandshakeWorkerTest, SuccessStartsOneMonitor) {
    ScriptedPeer gateway({Answer(Ok("page")), Answer(Ok("page"))});
    ScriptedPeer network({});
    const service::WorkerEnv env = EnvFor(gateway, network);
    StartNetworkAsync(ctx(), env, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(1));
    EXPECT_EQ(inbox_.posted()[0].id, core::UM_NETWORK_RESULT);
    EXPECT_EQ(inbox_.posted()[0].wParam, 1u);
    EXPECT_EQ(inbox_.posted()[0].text, "");
    EXPECT_TRUE(ctx().monitorRunning.get());
    EXPECT_TRUE(SessionMonitorRunning(ctx()));
    // The monitor waits for its first poll.
    ASSERT_TRUE(clock_.waitForBlocked(1));
    EXPECT_EQ(clock_.nextDeadline() - clock_.now(), kFirstWait);

    // A second success finds the monitor running and starts no other.
    StartNetworkKickAsync(ctx(), env, std::nullopt, inbox_.window());
    ASSERT_TRUE(inbox_.waitFor(2));
    EXPECT_EQ(inbox_.posted()[1].wParam, 1u);
    EXPECT_EQ(clock_.blockedCount(), 1u);

    EXPECT_TRUE(StopSessionMonitor(ctx(), 10s));
    EXPECT_FALSE(ctx().monitorRunning.get());
    EXPECT_EQ(network.connectionsAccepted(), 0);
}

}  // namespace
}  // namespace tvl::hotspot
