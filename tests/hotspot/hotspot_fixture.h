// What the handshake, monitor and stop tests share: a logged-in context on a temporary settings
// folder, a virtual clock for nonces and waits, loopback peers playing the gateway and the
// network host, and the exact header block the service requests must carry.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/core/client_context.h"
#include "client/service/worker_env.h"
#include "platform/clock.h"
#include "tests/support/peer_replies.h"
#include "tests/support/temp_dir.h"

namespace tvl::hotspot::testing {

inline constexpr const char* kClientId = "PC-7A31C0DE";
inline constexpr const char* kProxyNode = "node-sh-01";
inline constexpr const char* kSid = "sid-4f2a";
inline constexpr const char* kSession = "0123456789abcdef0123456789abcdef";
inline constexpr int kUid = 10001;

// The gateway's interception of a probe: a 307 head that ends without its empty line.
std::string Interception(const std::string& location);
// What a gateway sends to a probe before closing without a word of HTTP.
test::PeerScript Intercept(const std::string& location);
// The gateway's bare JSON answer to its authorisation or log-out URL.
test::PeerScript BareAnswer(const std::string& json);
// A JSON answer of the network host: {"status":..,"message":..,"data":..}.
std::string ServiceJson(int status, const std::string& data = "{}",
                        const std::string& message = "");
test::PeerScript ServiceAnswer(int status, const std::string& data = "{}",
                               const std::string& message = "");

class HotspotTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    core::ClientContext& ctx() { return *ctx_; }
    // Probe to `gateway`, network host `network`; every other host a closed port.
    service::WorkerEnv EnvFor(const test::ScriptedPeer& gateway, const test::ScriptedPeer& network);
    service::WorkerEnv EnvFor(const test::ScriptedPeer& network);

    // The service header block for a request dated at the clock's present wall time.
    std::string ServiceBlock() const;

    platform::VirtualClock clock_;

private:
    platform::testing::TempDir dir_;
    std::unique_ptr<core::ClientContext> ctx_;
    std::string closedHost_;
};

}  // namespace tvl::hotspot::testing
