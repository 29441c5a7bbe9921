// What the service-call tests share: a context on a temporary settings folder, a test RSA key
// pair standing in for the service's key, a wall clock under the test's control, and scripted
// loopback peers playing the hosts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/service/service_call.h"
#include "platform/clock.h"
#include "tests/crypto/sealed_body_opener.h"
#include "tests/support/peer_replies.h"
#include "tests/support/temp_dir.h"

namespace tvl::service::testing {

// Wall time that stands at a chosen second and, when asked, moves on one second per reading
// (so the nonces a call takes one after the other differ). Monotonic time and waits are real.
class TestClock : public platform::Clock {
public:
    explicit TestClock(std::int64_t unixSeconds, bool stepPerReading = false)
        : seconds_(unixSeconds), step_(stepPerReading ? 1 : 0) {}

    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    std::int64_t unixSeconds() const override { return seconds_.fetch_add(step_); }
    void sleepFor(Duration d) override { std::this_thread::sleep_for(d); }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override {
        return cv.wait_until(lock, deadline) == std::cv_status::no_timeout;
    }

private:
    mutable std::atomic<std::int64_t> seconds_;
    std::int64_t step_;
};

inline constexpr std::int64_t kNow = 1718000000;  // the tests' wall clock, in seconds

// The key pair standing in for the service's: one for the whole binary, since generating RSA
// keys is the slowest step.
const TestKeyPair& TestKeys();

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A context loaded from the temporary settings folder, with a known client id and node.
    core::ClientContext& ctx() { return *ctx_; }
    // The environment that sends every host role to `peer` (unused roles to a closed port).
    WorkerEnv EnvFor(const test::ScriptedPeer& peer) const;
    WorkerEnv EnvFor(const test::ScriptedPeer* account, const test::ScriptedPeer* network,
                     const test::ScriptedPeer* analytics = nullptr,
                     const test::ScriptedPeer* billing = nullptr,
                     const test::ScriptedPeer* config = nullptr) const;

    // A host that runs `script` on its one connection, kept alive in `peer`; an empty script
    // means the host is down. Returns the host setting to use.
    std::string HostWith(std::unique_ptr<test::ScriptedPeer>& peer, test::PeerScript script) const;
    // The same for a host answering one request with `reply` (down when `reply` is empty).
    std::string OneAnswerHost(std::unique_ptr<test::ScriptedPeer>& peer,
                              const std::string& reply) const;

    // Logs the context in as a known user (session values only; nothing is sent).
    void GiveSession();

    // The settings file's value of `key` in section "tavrinnet" ("" when missing).
    std::string SavedValue(const std::string& key) const;
    std::string SettingsText() const;

    // The User-Agent line every request ends with.
    static std::string UserAgent();

    platform::testing::TempDir dir_;
    mutable TestClock clock_{kNow};  // EnvFor hands it out from a const member
    std::unique_ptr<core::ClientContext> ctx_;
    std::string closedHost_;
};

// Opens a sealed request body with the test key; fails the test when it cannot.
OpenedBody OpenBody(std::string_view request);

}  // namespace tvl::service::testing
