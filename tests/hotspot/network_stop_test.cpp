#include "client/hotspot/network_stop.h"

#include <gtest/gtest.h>

#include "client/core/messages.h"
#include "tests/hotspot/hotspot_fixture.h"
#include "tests/hotspot/inbox.h"

namespace tvl::hotspot {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using test::Answer;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;

using StopNetworkTest = HotspotTest;

// The URL goes in without JSON escaping, so it must not hold a quote or a backslash.
std::string LogoutData(const std::string& url) {
    return "{\"url\":\"" + url + "\"}";
}

TEST_F(StopNetworkTest, LogsOutAtTheGateway) {
    // The gateway is expected to send bare JSON without an HTTP status line; the Outcomes table
    // has real HTTP from it fail.
    ScriptedPeer gateway({BareAnswer("{\"message\":\"bye\",\"status\":200}")});
    ScriptedPeer network({ServiceAnswer(200, LogoutData(gateway.url("/logout?token=t9")))});
    std::string text = "stale";
    EXPECT_TRUE(StopNetwork(ctx(), text, EnvFor(gateway, network)));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(network.finish());
    ASSERT_TRUE(gateway.finish());
    EXPECT_EQ(network.requests()[0].bytes.rfind(
                  "GET /api/client/stopnetwork HTTP/1.1\r\n" + ServiceBlock(), 0),
              0u);
    // The log-out URL carries no service headers.
    EXPECT_EQ(gateway.requests()[0].bytes.rfind(
                  "GET /logout?token=t9 HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0),
              0u);
}

// The text depends on how far the sequence got. A service that gives no HTTP 200 yields the fixed
// connection text; a refusal yields its message and status, such as 内部错误 with 500; an answer that
// is not JSON yields no message and status 0. At the gateway a 401 gives a text, while the other
// failures leave it empty. A 403 from the service counts as success, since there is nothing to
// stop.
TEST_F(StopNetworkTest, Outcomes) {
    struct Case {
        const char* name;
        test::PeerScript stop;     // empty: 200 with the URL of this case's gateway
        test::PeerScript gateway;  // empty: not called
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {"not on line (403)", ServiceAnswer(403, "{}", "未上网"), {}, true, ""},
        {"not reached", Answer(HttpReply(500, "")), {}, false, "[APP服务器]无法连接或连接超时"},
        {"redirect not followed",
         Answer(HttpReply(302, "", "Location: /x\r\n")),
         {},
         false,
         "[APP服务器]无法连接或连接超时"},
        {"refused", ServiceAnswer(500, "{}", "内部错误"), {}, false, "APP服务器:内部错误(500)"},
        {"signed out",
         ServiceAnswer(401, "{}", "用户验证失败"),
         {},
         false,
         "APP服务器:用户验证失败(401)"},
        {"not JSON", Answer(Ok("<html>")), {}, false, "APP服务器:(0)"},
        {"gateway refuses with 401",
         {},
         BareAnswer("{\"message\":\"票据无效\",\"status\":401}"),
         false,
         "APP服务器:票据无效(401)"},
        {"gateway says something else",
         {},
         BareAnswer("{\"message\":\"x\",\"status\":500}"),
         false,
         ""},
        {"gateway answers with real HTTP", {}, Answer(Ok("{\"status\":200}")), false, ""},
        {"gateway closes without a byte", {}, {test::ReadRequest(), test::Close()}, false, ""},
        {"log-out URL missing", ServiceAnswer(200, "{}"), {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without a gateway script gets a peer with no scripts, and the connection count
        // below shows that it was left alone.
        ScriptedPeer gateway(c.gateway.empty() ? std::vector<test::PeerScript>{}
                                               : std::vector<test::PeerScript>{c.gateway});
        // Built inside the loop because the URL must name the gateway created just above for this
        // case.
        const test::PeerScript stop =
            c.stop.empty() ? ServiceAnswer(200, LogoutData(gateway.url("/logout?token=t")))
                           : c.stop;
        ScriptedPeer network({stop});
        std::string text = "stale";
        EXPECT_EQ(StopNetwork(ctx(), text, EnvFor(gateway, network)), c.ok);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(gateway.finish());
        EXPECT_EQ(gateway.connectionsAccepted(), c.gateway.empty() ? 0 : 1);
        // One request whatever the outcome: no second try, and no redirect followed.
        EXPECT_EQ(network.requests().size(), 1u);
    }
}

TEST_F(StopNetworkTest, WorkerPostsStopResult) {
    Inbox inbox;
    ScriptedPeer network({ServiceAnswer(403), ServiceAnswer(500, "{}", "坏了")});
    const service::WorkerEnv env = EnvFor(network);
    StopNetworkAsync(ctx(), env, inbox.window());
    ASSERT_TRUE(inbox.waitFor(1));
    EXPECT_EQ(inbox.posted()[0].id, core::UM_STOP_RESULT);
    EXPECT_EQ(inbox.posted()[0].wParam, 1u);
    EXPECT_EQ(inbox.posted()[0].text, "");
    StopNetworkAsync(ctx(), env, inbox.window());
    ASSERT_TRUE(inbox.waitFor(2));
    EXPECT_EQ(inbox.posted()[1].wParam, 0u);
    EXPECT_EQ(inbox.posted()[1].text, "APP服务器:坏了(500)");
    EXPECT_FALSE(ctx().online.get());
}

TEST_F(StopNetworkTest, WithoutAWindowTheResultIsDropped) {
    ScriptedPeer network({ServiceAnswer(403)});
    const service::WorkerEnv env = EnvFor(network);
    StopNetworkAsync(ctx(), env);
    ASSERT_TRUE(network.finish());
    ASSERT_TRUE(core::WaitForWorkers(10s));
    EXPECT_EQ(network.requests().size(), 1u);
}

}  // namespace
}  // namespace tvl::hotspot
