// The fixture of the black-box tests: a service simulator (tavrinsim, a child process on
// loopback) and the tavrinctl binary run against it, each test in its own sandbox of XDG
// folders, so the settings file starts empty and belongs to that test alone.
#pragma once

#include <json/value.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/scripted_terminal.h"
#include "tests/cli/tavrinctl_runner.h"
#include "tests/support/simulator_process.h"
#include "tests/support/temp_dir.h"

namespace tvl::test {

// Seeded accounts (tools/simulator/seed.json) that the tests use.
inline constexpr const char* kPassword = "test1234";
inline constexpr const char* kMonthly = "13800138000";  // 50.00, monthly package, a phone
inline constexpr const char* kPlain = "13900139000";    // nothing
inline constexpr const char* kFamily = "13700137000";   // family package, one sub-account
inline constexpr const char* kSub = "13600136000";      // the family's sub-account
inline constexpr const char* kAtLimit = "13500135000";  // one device allowed, an iPad on line

class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs tavrinctl; the arguments as on its command line.
    ProgramResult Ctl(const std::vector<std::string>& args, const std::string& input = {});
    // Runs it with --json and parses the one object it prints (null when it printed none).
    Json::Value CtlJson(std::vector<std::string> args, ProgramResult* result = nullptr,
                        const std::string& input = {});

    // Admin calls; each must succeed.
    Json::Value AdminGet(const std::string& pathAndQuery);
    Json::Value AdminPost(const std::string& path, const Json::Value& body);
    void SetFault(const std::string& host, Json::Value fault);
    std::string SmsCode(const std::string& mobile);
    // The simulator's record of a seeded account (balance, services, devices "online", ...).
    Json::Value Account(const std::string& mobile);
    // Client ids of the account's devices on line.
    std::vector<std::string> OnlineDevices(const std::string& mobile);
    // The radio environment with these service networks (and CoffeeShop), none connected.
    void SetRadio(const std::vector<std::string>& ssids);
    // A value of the settings file of the sandbox (empty when missing).
    std::string Setting(const std::string& key) const;
    std::filesystem::path SettingsDir() const;
    // Logs in with the saved log-in in the sandbox; asserts it worked.
    void LogIn(const std::string& mobile, const std::string& password = kPassword);
    // Connects to the first service network offered (after SetRadio), ready for `start`.
    void ConnectFirstNetwork();
    // From now on this process is tavrinctl in the test's sandbox (its settings, the
    // simulator's endpoints), for tests that call cli::RunCli in-process. Undone by TearDown.
    void RunHereInTheSandbox();

    platform::testing::TempDir dir_;
    std::unique_ptr<SimulatorProcess> sim_;
    std::unique_ptr<ProgramRunner> ctl_;
    bool inProcess_ = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

// "tavrinctl ..." with its outputs, for failure messages.
std::string Describe(const ProgramResult& r);

}  // namespace tvl::test
