// Service failures are never a crash and never a lost setting: a host down, an answer slower
// than the time-out, HTTP 500, a body that is no JSON and a truncated body each give the
// family's text and leave the context and the settings file as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "client/service/account.h"
#include "client/service/http/http_stream.h"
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

// The catalogue's time-out of these calls is 10 s; the slow host's answer comes later.
constexpr auto kSlowAnswerDelay = 10500ms;

// A host that answers `reply` only after `delay`, on time that passes only while the client
// waits: each read waits its whole limit and gets nothing until the answer is due. Stands in for
// a slow peer without spending real seconds.
class SlowConnector final : public HttpConnector {
public:
    SlowConnector(std::chrono::milliseconds delay, std::string reply)
        : delay_(delay), reply_(std::move(reply)) {}

    std::unique_ptr<HttpStream> connect(const std::string&, std::uint16_t, std::uint32_t) override {
        return std::make_unique<Stream>(*this);
    }

    // The longest single wait a read asked for.
    std::uint32_t longestWaitMs() const { return longestWaitMs_; }

private:
    class Stream final : public HttpStream {
    public:
        explicit Stream(SlowConnector& owner) : owner_(owner) {}
        std::size_t write(const char*, std::size_t size, std::uint32_t) override { return size; }
        long read(char* buffer, std::size_t capacity, std::uint32_t timeoutMs) override {
            owner_.longestWaitMs_ = std::max(owner_.longestWaitMs_, timeoutMs);
            if (waited_ + std::chrono::milliseconds(timeoutMs) < owner_.delay_) {
                waited_ += std::chrono::milliseconds(timeoutMs);
                return -1;  // the wait ran out
            }
            const std::size_t n = std::min(capacity, owner_.reply_.size() - sent_);
            std::memcpy(buffer, owner_.reply_.data() + sent_, n);
            sent_ += n;
            return static_cast<long>(n);
        }

    private:
        SlowConnector& owner_;
        std::chrono::milliseconds waited_{0};
        std::size_t sent_ = 0;
    };

    std::chrono::milliseconds delay_;
    std::string reply_;
    std::uint32_t longestWaitMs_ = 0;
};

// What a faulty host does with one request whose good answer would be `good` (the slow host is
// a connector, see Faults::Env).
test::PeerScript Faulty(Fault fault, const std::string& good) {
    switch (fault) {
        case Fault::Down:
        case Fault::Slow:
            return {};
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
    // Every host closed; for the slow case every connection goes to a host that answers `good`
    // after the time-out.
    WorkerEnv Env(const std::string& good) {
        WorkerEnv env = EnvFor(nullptr, nullptr);
        if (GetParam().fault == Fault::Slow) {
            slow_ = std::make_unique<SlowConnector>(kSlowAnswerDelay, Ok(good));
            env.connector = slow_.get();
        }
        return env;
    }
    // A host with the case's fault, whose good answer would be `good`.
    std::string Host(std::unique_ptr<ScriptedPeer>& peer, const std::string& good) {
        return HostWith(peer, Faulty(GetParam().fault, good));
    }
    // The slow host was asked with the catalogue's 10 s wait, not a longer one.
    void ExpectTheTimeOutWasTheCatalogues() const {
        if (slow_) {
            EXPECT_EQ(slow_->longestWaitMs(), 10000u);
        }
    }

    std::unique_ptr<SlowConnector> slow_;
};

TEST_P(Faults, PasswordChangeKeepsThePassword) {
    GiveSession();
    ctx().password = "kept";
    ctx().oldPassword = "kept";
    ctx().newPassword = "lost";
    std::unique_ptr<ScriptedPeer> peer;
    const std::string good = R"({"success":true,"status":200})";
    WorkerEnv env = Env(good);
    env.hosts.account = Host(peer, good);
    const std::string settings = SettingsText();
    const CallResult result = ChangePassword(ctx(), env);
    ExpectTheTimeOutWasTheCatalogues();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, GetParam().platformText);
    EXPECT_EQ(ctx().password.get(), "kept");
    EXPECT_EQ(ctx().session.get(), std::string("secret\x00\x01key", 10));
    EXPECT_EQ(SettingsText(), settings);
}

TEST_P(Faults, NetworkCallGivesTheNetworkText) {
    GiveSession();
    std::unique_ptr<ScriptedPeer> peer;
    const std::string good = R"({"status":200,"data":{"url":"http://gw/auth"}})";
    WorkerEnv env = Env(good);
    env.hosts.network = Host(peer, good);
    ServiceCall call(ctx(), env);
    const CallOutcome out = call.run(req::kStopNetwork);
    ExpectTheTimeOutWasTheCatalogues();
    EXPECT_FALSE(out.success);
    EXPECT_EQ(out.text, GetParam().networkText);
    EXPECT_EQ(TextOf(out.data("url")), "");
}

// The same faults on the calls whose hosts the test wires itself (the node directory and the
// log-in's several hosts); the slow answer is covered above.
class QuickFaults : public Faults {};

TEST_P(QuickFaults, NodeConfigurationKeepsTheNode) {
    ctx().proxyNode = "node-saved";
    platform::WriteProfileString(ctx().iniPath, "tavrinnet", "proxynode", "node-saved");
    std::unique_ptr<ScriptedPeer> node;
    const std::string nodeHost = Host(node, R"({"status":0,"proxy_node":"node-bad"})");
    ScriptedPeer directory({test::Answer(
        Ok(R"({"status":0,"server_ips":[{"server_ip":")" + nodeHost.substr(0, nodeHost.find(':')) +
           R"(","server_port":)" + nodeHost.substr(nodeHost.find(':') + 1) + "}]}"))});
    WorkerEnv env = EnvFor(nullptr, nullptr);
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
    WorkerEnv env = EnvFor(nullptr, nullptr);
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
