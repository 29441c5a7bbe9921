// Service failures are never a crash and never a lost setting: a host down, an answer slower
// than the time-out, HTTP 500, a body that is no JSON and a truncated body each give the
// family's text and leave the context and the settings file as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "client/service/account.h"
#include "client/service/node_config.h"
#include "platform/ini.h"
#include "tests/service/service_fixture.h"

namespace tvl::service::testing {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;

enum class Fault { Down, Slow, Http500, NotJson, Truncated };

struct FaultCase {
    const char* name;
    Fault fault;
    const char* platformText;  // the account family's text
    const char* networkText;   // the network family's text
};

// Test names and failure messages show the case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

const FaultCase kFaults[] = {
    {"Down", Fault::Down, "[Tavrin平台服务器]无法连接或连接超时", "[APP服务器]无法连接或连接超时"},
    {"SlowerThanTheTimeOut", Fault::Slow, "[Tavrin平台服务器]无法连接或连接超时",
     "[APP服务器]无法连接或连接超时"},
    {"Http500", Fault::Http500, "[Tavrin平台服务器]无法连接或连接超时",
     "[APP服务器]无法连接或连接超时"},
    {"NotJson", Fault::NotJson, "Tavrin平台服务器:(0)", "APP服务器:(0)"},
    {"Truncated", Fault::Truncated, "Tavrin平台服务器:(0)", "APP服务器:(0)"},
};

// What a faulty host does with one request whose good answer would be `good`.
test::PeerScript Faulty(Fault fault, const std::string& good) {
    switch (fault) {
        case Fault::Down:
            return {};
        case Fault::Slow:
            // The catalogue's time-out of these calls is 10 s; the answer comes later.
            return test::AnswerAfter(10500ms, Ok(good));
        case Fault::Http500:
            return test::Answer(HttpReply(500, good));
        case Fault::NotJson:
            return test::Answer(Ok("<html><body>Bad Gateway</body></html>"));
        case Fault::Truncated:
            return test::Answer(
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(good.size()) + "\r\n\r\n" +
                good.substr(0, good.size() / 2));
    }
    return {};
}

class Faults : public ServiceTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // A host with the case's fault, whose good answer would be `good`.
    std::string Host(std::unique_ptr<ScriptedPeer>& peer, const std::string& good) {
        return HostWith(peer, Faulty(GetParam().fault, good));
    }
};

TEST_P(Faults, PasswordChangeKeepsThePassword) {
    GiveSession();
    ctx().password = "kept";
    ctx().oldPassword = "kept";
    ctx().newPassword = "lost";
    std::unique_ptr<ScriptedPeer> peer;
    ServiceEnv env = EnvFor(nullptr, nullptr);
    env.hosts.account = Host(peer, R"({"success":true,"status":200})");
    const std::string settings = SettingsText();
    const CallResult result = ChangePassword(ctx(), env);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, GetParam().platformText);
    EXPECT_EQ(ctx().password.get(), "kept");
    EXPECT_EQ(ctx().session.get(), std::string("secret\x00\x01key", 10));
    EXPECT_EQ(SettingsText(), settings);
}

TEST_P(Faults, NetworkCallGivesTheNetworkText) {
    GiveSession();
    std::unique_ptr<ScriptedPeer> peer;
    ServiceEnv env = EnvFor(nullptr, nullptr);
    env.hosts.network = Host(peer, R"({"status":200,"data":{"url":"http://gw/auth"}})");
    ServiceCall call(ctx(), env);
    const CallOutcome out = call.run(req::kStopNetwork);
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.text, GetParam().networkText);
    EXPECT_EQ(TextOf(out.data("url")), "");
}

// The same faults without the slow answer, which costs real seconds and is covered above.
class QuickFaults : public Faults {};

TEST_P(QuickFaults, NodeConfigurationKeepsTheNode) {
    ctx().proxyNode = "node-saved";
    platform::WriteProfileString(ctx().iniPath, "tavrinnet", "proxynode", "node-saved");
    std::unique_ptr<ScriptedPeer> node;
    const std::string nodeHost = Host(node, R"({"status":0,"proxy_node":"node-bad"})");
    ScriptedPeer directory({test::Answer(
        Ok(R"({"status":0,"server_ips":[{"server_ip":")" + nodeHost.substr(0, nodeHost.find(':')) +
           R"(","server_port":)" + nodeHost.substr(nodeHost.find(':') + 1) + "}]}"))});
    ServiceEnv env = EnvFor(nullptr, nullptr);
    env.hosts.config = directory.hostSetting();
    const std::string settings = SettingsText();
    EXPECT_FALSE(RefreshProxyNode(ctx(), env));
    EXPECT_EQ(ctx().proxyNode.get(), "node-saved");
    EXPECT_EQ(SettingsText(), settings);
}

TEST_P(QuickFaults, LogInLeavesNoHalfSession) {
    ctx().userName = "138";
    ctx().password = "pw";
    GiveSession();
    std::unique_ptr<ScriptedPeer> peer;
    ServiceEnv env = EnvFor(nullptr, nullptr);
    env.hosts.account = Host(peer, R"({"success":true,"status":200,"data":{"uid":1,"sid":"s"}})");
    const CallResult result = service::Login(ctx(), env);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, GetParam().platformText);
    EXPECT_EQ(ctx().session.get(), "");
    EXPECT_EQ(ctx().sid.get(), "sid-4711");
    EXPECT_EQ(ctx().uid.get(), 4711);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Faults, ::testing::ValuesIn(kFaults),
                         platform::testing::CaseName<FaultCase>);
INSTANTIATE_TEST_SUITE_P(Hosts, QuickFaults,
                         ::testing::Values(kFaults[0], kFaults[2], kFaults[3], kFaults[4]),
                         platform::testing::CaseName<FaultCase>);

}  // namespace
}  // namespace tvl::service::testing
