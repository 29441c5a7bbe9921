// A whole simulator in this process on loopback ports, in a temporary folder, for the tests
// that go over sockets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/simulator/sim_test_support.h"
#include "tests/support/temp_dir.h"
#include "tools/simulator/simulator.h"

namespace tvl::sim::testing {

using test::TempDir;

// The radio environment of TestSeed plus what each test sets.
Json::Value LiveSeed();

class LiveSimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::uint16_t port(HostId host) const { return sim_->port(host); }
    HttpReply admin(const std::string& method, const std::string& target,
                    const std::string& body = {});
    Json::Value adminJson(const std::string& method, const std::string& target,
                          const std::string& body = {});
    void setRadioConnected(const std::string& ssid);
    // Log-in over the account host.
    ClientSession login(const std::string& mobile, const std::string& password,
                        const std::string& clientId = "PC-0001");
    HttpReply signedGet(const ClientSession& s, HostId host, const std::string& target);

    TempDir dir_;
    std::unique_ptr<Simulator> sim_;
};

}  // namespace tvl::sim::testing
