#include "tests/service/service_fixture.h"

#include <filesystem>

#include "client/core/identity.h"
#include "platform/endpoints.h"
#include "platform/ini.h"

namespace tvl::service::testing {

const TestKeyPair& TestKeys() {
    static const TestKeyPair keys;
    return keys;
}

void ServiceTest::SetUp() {
    platform::Endpoints endpoints = platform::BuildEndpoints();
    endpoints.servicePublicKey = TestKeys().publicKeyBase64();
    platform::SetCurrentEndpoints(endpoints);
    std::filesystem::create_directories(dir_.path() / "settings");
    std::filesystem::create_directories(dir_.path() / "program");
    ctx_ = std::make_unique<core::ClientContext>(
        core::ClientContext::Paths{dir_.path() / "settings", dir_.path() / "program"});
    ctx_->clientId = "1717999999000-0123456789ABCDEF0123456789ABCDEF";
    ctx_->proxyNode = "node-a";
    closedHost_ = "127.0.0.1:" + std::to_string(test::UnusedPort());
}

void ServiceTest::TearDown() {
    ctx_.reset();
    platform::SetCurrentEndpoints(platform::BuildEndpoints());
}

WorkerEnv ServiceTest::EnvFor(const test::ScriptedPeer& peer) const {
    return EnvFor(&peer, &peer, &peer, &peer, &peer);
}

WorkerEnv ServiceTest::EnvFor(const test::ScriptedPeer* account, const test::ScriptedPeer* network,
                              const test::ScriptedPeer* analytics,
                              const test::ScriptedPeer* billing,
                              const test::ScriptedPeer* config) const {
    const auto host = [&](const test::ScriptedPeer* peer) {
        return peer != nullptr ? peer->hostSetting() : closedHost_;
    };
    WorkerEnv env;
    env.hosts.account = host(account);
    env.hosts.network = host(network);
    env.hosts.analytics = host(analytics);
    env.hosts.billing = host(billing);
    env.hosts.config = host(config);
    env.clock = &clock_;
    return env;
}

std::string ServiceTest::HostWith(std::unique_ptr<test::ScriptedPeer>& peer,
                                  test::PeerScript script) const {
    if (script.empty()) {
        return closedHost_;
    }
    // The caller's pointer owns the peer and has to stay alive while requests go to the returned
    // address.
    peer = std::make_unique<test::ScriptedPeer>(std::vector<test::PeerScript>{std::move(script)});
    return peer->hostSetting();
}

std::string ServiceTest::OneAnswerHost(std::unique_ptr<test::ScriptedPeer>& peer,
                                       const std::string& reply) const {
    return HostWith(peer, reply.empty() ? test::PeerScript{} : test::Answer(reply));
}

void ServiceTest::GiveSession() {
    ctx_->uid = 4711;
    ctx_->sid = "sid-4711";
    // The explicit length carries the value past the embedded zero byte; built from the bare
    // literal, the string would stop after "secret".
    ctx_->session = std::string("secret\x00\x01key", 10);
}

std::string ServiceTest::SavedValue(const std::string& key) const {
    return platform::GetProfileString(ctx_->iniPath, "tavrinnet", key, "", 100);
}

std::string ServiceTest::SettingsText() const {
    return platform::testing::ReadText(ctx_->iniPath);
}

std::string ServiceTest::UserAgent() {
    return core::UserAgentLine();
}

OpenedBody OpenBody(std::string_view request) {
    const auto opened = OpenSealedBody(test::BodyOf(request), TestKeys());
    EXPECT_TRUE(opened.has_value()) << "not a sealed body: " << request;
    // EXPECT_TRUE records the failure but does not stop the test, so an empty body is returned
    // instead of reading an empty optional.
    return opened.value_or(OpenedBody{});
}

}  // namespace tvl::service::testing
