#include "tests/hotspot/hotspot_fixture.h"

#include "client/core/worker.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/crypto/crypto.h"
#include "platform/codepage.h"

namespace tvl::hotspot::testing {

std::string Interception(const std::string& location) {
    return "HTTP/1.0 307 Temporary Redirect\r\nServer: gw\r\nLocation: " + location +
           "\r\nContent-Type: text/html\r\n";
}

test::PeerScript Intercept(const std::string& location) {
    return {test::ReadRequest(), test::Send(Interception(location)), test::Close()};
}

test::PeerScript BareAnswer(const std::string& json) {
    return {test::ReadRequest(), test::Send(json), test::Close()};
}

std::string ServiceJson(int status, const std::string& data, const std::string& message) {
    return "{\"status\":" + std::to_string(status) + ",\"message\":\"" + message +
           "\",\"data\":" + data + "}";
}

test::PeerScript ServiceAnswer(int status, const std::string& data, const std::string& message) {
    return test::Answer(test::Ok(ServiceJson(status, data, message)));
}

void HotspotTest::SetUp() {
    platform::SetAnsiCodeset("UTF-8");
    ctx_ =
        std::make_unique<core::ClientContext>(core::ClientContext::Paths{dir_.path(), dir_.path()});
    ctx_->clientId = kClientId;
    ctx_->proxyNode = kProxyNode;
    ctx_->sid = kSid;
    ctx_->session = kSession;
    ctx_->uid = kUid;
    closedHost_ = "127.0.0.1:" + std::to_string(test::UnusedPort());
}

void HotspotTest::TearDown() {
    // Nothing may outlive the context: monitors first, then any worker still reporting.
    EXPECT_TRUE(StopSessionMonitor(*ctx_, std::chrono::seconds(20)));
    EXPECT_TRUE(core::WaitForWorkers(std::chrono::seconds(20)));
    ctx_.reset();
    platform::SetAnsiCodeset("");
}

service::WorkerEnv HotspotTest::EnvFor(const test::ScriptedPeer& gateway,
                                       const test::ScriptedPeer& network) {
    service::WorkerEnv env = EnvFor(network);
    env.probeUrl = gateway.url("/");
    return env;
}

service::WorkerEnv HotspotTest::EnvFor(const test::ScriptedPeer& network) {
    service::WorkerEnv env;
    env.hosts = {closedHost_, network.hostSetting(), closedHost_, closedHost_, closedHost_};
    env.clock = &clock_;
    env.probeUrl = "http://" + closedHost_ + "/";
    return env;
}

std::string HotspotTest::ServiceBlock() const {
    // The nonce is wall time in milliseconds: 1718000000 s gives 1718000000000. Call this before
    // the clock moves past the request, or the token will differ.
    const long long nonce = clock_.unixSeconds() * 1000;
    return std::string("X-CLIENT-ID: ") + kClientId + "\r\nAuthorization: APIV3 " +
           service::MakeApiTokenFrom("tavrinlink", kUid, nonce, 32, kSid, kSession) +
           "\r\nX-Proxy-Node: " + kProxyNode + "\r\n";
}

}  // namespace tvl::hotspot::testing
