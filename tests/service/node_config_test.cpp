// The node configuration (requests 10 and 11) and the start-up report (request 12).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "client/service/node_config.h"
#include "platform/ini.h"
#include "tests/service/service_fixture.h"

namespace tvl::service::testing {
namespace {

using test::Answer;
using test::HttpReply;
using test::Ok;
using test::ScriptedPeer;

std::string Server(std::uint16_t port) {
    return R"({"server_ip":"127.0.0.1","server_port":)" + std::to_string(port) + "}";
}

// Takes elements already joined by commas. The status is 0 because the directory counts as
// successful with that value and not with 200.
std::string Directory(const std::string& servers) {
    return Ok(R"({"status":0,"server_ips":[)" + servers + "]}");
}

class NodeConfig : public ServiceTest {
protected:
    WorkerEnv EnvWithDirectory(const ScriptedPeer& directory) {
        WorkerEnv env = EnvFor(nullptr, nullptr);
        env.hosts.config = directory.hostSetting();
        return env;
    }
};

TEST_F(NodeConfig, SkipsADeadFirstServer) {
    ScriptedPeer node({Answer(Ok(R"({"status":0,"proxy_node":"node-b"})"))});
    // The node peer is made first because its port is written into this answer.
    ScriptedPeer directory(
        {Answer(Directory(Server(test::UnusedPort()) + "," + Server(node.port())))});
    EXPECT_TRUE(RefreshProxyNode(ctx(), EnvWithDirectory(directory)));
    EXPECT_EQ(ctx().proxyNode.get(), "node-b");
    // The node must land in the settings file as well as in the context.
    EXPECT_EQ(SavedValue("proxynode"), "node-b");
}

// The first server answers with status 3 and is passed over together with its "wrong" node, the
// second is taken, and the third must not be contacted.
TEST_F(NodeConfig, SkipsARefusingServerAndStopsAtTheFirstAnswer) {
    ScriptedPeer refusing({Answer(Ok(R"({"status":3,"proxy_node":"wrong"})"))});
    ScriptedPeer good({Answer(Ok(R"({"status":0,"proxy_node":"node-c"})"))});
    ScriptedPeer unused({Answer(Ok(R"({"status":0,"proxy_node":"never"})"))});
    ScriptedPeer directory({Answer(Directory(Server(refusing.port()) + "," + Server(good.port()) +
                                             "," + Server(unused.port())))});
    EXPECT_TRUE(RefreshProxyNode(ctx(), EnvWithDirectory(directory)));
    EXPECT_EQ(ctx().proxyNode.get(), "node-c");
    // Checking the connections, not only the stored node, catches a loop that asks the remaining
    // servers after it already has its answer.
    EXPECT_EQ(unused.connectionsAccepted(), 0);
}

// The test of a node server's answer is looser than the directory's: a missing status passes,
// while a status of 3 is refused.
TEST_F(NodeConfig, NodeAnswerWithoutStatusCountsAsSuccess) {
    ScriptedPeer node({Answer(Ok(R"({"proxy_node":"node-d"})"))});
    ScriptedPeer directory({Answer(Directory(Server(node.port())))});
    EXPECT_TRUE(RefreshProxyNode(ctx(), EnvWithDirectory(directory)));
    EXPECT_EQ(ctx().proxyNode.get(), "node-d");
}

// Success is decided by the status alone, so the old "node-a" is overwritten with empty text
// instead of being kept.
TEST_F(NodeConfig, NodeAnswerWithoutNodeStoresAnEmptyOne) {
    ScriptedPeer node({Answer(Ok(R"({"status":0})"))});
    ScriptedPeer directory({Answer(Directory(Server(node.port())))});
    EXPECT_TRUE(RefreshProxyNode(ctx(), EnvWithDirectory(directory)));
    EXPECT_EQ(ctx().proxyNode.get(), "");
    // Looks for the key in the raw file, because SavedValue also gives empty text for a key that
    // does not exist.
    EXPECT_NE(SettingsText().find("proxynode="), std::string::npos);
}

TEST_F(NodeConfig, ANodeThatWouldAddHeadLinesIsSkipped) {
    ScriptedPeer forged({Answer(Ok(R"({"status":0,"proxy_node":"n\r\nAuthorization: x"})"))});
    ScriptedPeer good({Answer(Ok(R"({"status":0,"proxy_node":"node-e"})"))});
    ScriptedPeer directory({Answer(Directory(Server(forged.port()) + "," + Server(good.port())))});
    EXPECT_TRUE(RefreshProxyNode(ctx(), EnvWithDirectory(directory)));
    EXPECT_EQ(ctx().proxyNode.get(), "node-e");
    EXPECT_EQ(SavedValue("proxynode"), "node-e");
}

struct DirectoryCase {
    const char* name;
    std::string reply;  // empty: the directory is down
};

// Test names and failure messages show the case by its name.
void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << c.name;
}

// Every way the job ends without a node: nothing is stored and nothing is written.
class NodeConfigFailure : public NodeConfig, public ::testing::WithParamInterface<DirectoryCase> {
protected:
    static std::string NodeOk() { return Ok(R"({"status":0,"proxy_node":"must-not-be-used"})"); }
};

TEST_P(NodeConfigFailure, LeavesTheNodeAsItWas) {
    ScriptedPeer node({Answer(NodeOk())});
    std::string reply = GetParam().reply;
    const std::string port = std::to_string(node.port());
    if (const auto at = reply.find("PORT"); at != std::string::npos) {
        reply.replace(at, 4, port);
    }
    std::unique_ptr<ScriptedPeer> directory;
    WorkerEnv env = EnvFor(nullptr, nullptr);
    env.hosts.config = OneAnswerHost(directory, reply);
    const std::string before = SettingsText();
    EXPECT_FALSE(RefreshProxyNode(ctx(), env));
    EXPECT_EQ(ctx().proxyNode.get(), "node-a");
    EXPECT_EQ(SettingsText(), before);
    EXPECT_EQ(node.connectionsAccepted(), 0);
}

const DirectoryCase kDirectoryFailures[] = {
    {"DirectoryDown", ""},
    {"Http500",
     HttpReply(500, R"({"status":0,"server_ips":[{"server_ip":"127.0.0.1","server_port":PORT}]})")},
    {"Status200",
     Ok(R"({"status":200,"server_ips":[{"server_ip":"127.0.0.1","server_port":PORT}]})")},
    {"NotJson", Ok("<html>")},
    {"NoServers", Ok(R"({"status":0})")},
    {"EmptyList", Ok(R"({"status":0,"server_ips":[]})")},
    {"ListIsAnObject",
     Ok(R"({"status":0,"server_ips":{"server_ip":"127.0.0.1","server_port":PORT}})")},
    {"ElementsNotObjects", Ok(R"({"status":0,"server_ips":[1,"x",null]})")},
};

INSTANTIATE_TEST_SUITE_P(Directory, NodeConfigFailure, ::testing::ValuesIn(kDirectoryFailures),
                         platform::testing::CaseName<DirectoryCase>);

// Unlike the directory failures above, the list itself is good here, and each server on it fails
// in its own way: refused connection, HTTP 500, unreadable body.
TEST_F(NodeConfig, EveryServerFailing) {
    // The same peer is listed twice and plays its two answers in order, so the second entry of the
    // list gets HTTP 500 and the third gets the garbage.
    ScriptedPeer broken({Answer(HttpReply(500, "")), Answer(Ok("garbage"))});
    ScriptedPeer directory({Answer(Directory(
        Server(test::UnusedPort()) + "," + Server(broken.port()) + "," + Server(broken.port())))});
    const std::string before = SettingsText();
    EXPECT_FALSE(RefreshProxyNode(ctx(), EnvWithDirectory(directory)));
    // Two requests show that the client went through the list to its end and did not give up at
    // the first failure.
    EXPECT_EQ(broken.requests().size(), 2u);
    // An answer that is no JSON does not count as "status 0 without a node".
    EXPECT_EQ(ctx().proxyNode.get(), "node-a");
    EXPECT_EQ(SettingsText(), before);
}

class AppStartReport : public ServiceTest {};

// Both the return value and the "isFirst" parameter are checked, because the caller and the
// analytics host have to be told the same thing.
TEST_F(AppStartReport, OnlyTheFirstReportOfASettingsFileIsFirst) {
    ScriptedPeer analytics({Answer(Ok("a")), Answer(Ok("b"))});
    // The rest depends on a settings file without this key; a missing value is what makes the
    // first report count as first.
    ASSERT_EQ(SavedValue("firstrun"), "");
    EXPECT_EQ(ReportAppStart(ctx(), EnvFor(nullptr, nullptr, &analytics)), 1);
    EXPECT_EQ(SavedValue("firstrun"), "0");
    EXPECT_EQ(ReportAppStart(ctx(), EnvFor(nullptr, nullptr, &analytics)), 0);
    const auto requests = analytics.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(test::TargetOf(requests[0].bytes), "/report/appstart?isFirst=1");
    EXPECT_EQ(test::TargetOf(requests[1].bytes), "/report/appstart?isFirst=0");
}

// The flag is written whether or not the report got through. A start with the analytics host down
// therefore uses up the first run, and the next report says 0.
TEST_F(AppStartReport, AFailedFirstReportIsNotRepeatedAsFirst) {
    EXPECT_EQ(ReportAppStart(ctx(), EnvFor(nullptr, nullptr)), 1);  // analytics host down
    EXPECT_EQ(SavedValue("firstrun"), "0");
    ScriptedPeer analytics({Answer(Ok("a"))});
    EXPECT_EQ(ReportAppStart(ctx(), EnvFor(nullptr, nullptr, &analytics)), 0);
}

TEST_F(AppStartReport, ExplicitFirstRunValues) {
    ScriptedPeer analytics({Answer(Ok("a")), Answer(Ok("b"))});
    // A positive value other than 1 counts as a first run too, and it is reset to "0" afterwards.
    platform::WriteProfileString(ctx().iniPath, "tavrinnet", "firstrun", "7");
    EXPECT_EQ(ReportAppStart(ctx(), EnvFor(nullptr, nullptr, &analytics)), 1);
    EXPECT_EQ(SavedValue("firstrun"), "0");
    // A negative value counts as not first and stays as it is: the file still holds "-1" after the
    // report.
    platform::WriteProfileString(ctx().iniPath, "tavrinnet", "firstrun", "-1");
    EXPECT_EQ(ReportAppStart(ctx(), EnvFor(nullptr, nullptr, &analytics)), 0);
    EXPECT_EQ(SavedValue("firstrun"), "-1");
}

}  // namespace
}  // namespace tvl::service::testing
