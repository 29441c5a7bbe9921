/*
 * Gives each test its own simulator and its own tavrinctl runner, both working below one temporary
 * folder, with short calls to run the program and to read or change the simulator's state. SetUp
 * has to succeed first, because the helpers use sim_ and ctl_ without checking them. The program
 * is driven through arguments, standard input and environment; the simulator through AdminGet and
 * AdminPost, which the other admin helpers build on, so an answer other than 200 is reported where
 * it happens. RunHereInTheSandbox changes this process's own environment, and TearDown puts it
 * back.
 */
#include "tests/cli/cli_fixture.h"

#include <json/json.h>

#include <stdlib.h>

#include <sstream>

#include "platform/endpoints.h"
#include "platform/ini.h"

namespace tvl::test {

std::string Describe(const ProgramResult& r) {
    std::ostringstream s;
    s << "status " << r.status;
    if (r.signal != 0) {
        s << ", signal " << r.signal;
    }
    if (r.killed) {
        s << ", killed at its bound";
    }
    s << "\n--- stdout ---\n" << r.out << "--- stderr ---\n" << r.err;
    return s.str();
}

// A failed assertion leaves only this function, with ctl_ still null. A derived SetUp therefore
// has to look at HasFatalFailure before it uses the runner.
void CliTest::SetUp() {
    const std::filesystem::path simDir = dir_.path() / "sim";
    std::filesystem::create_directories(simDir);
    sim_ = std::make_unique<SimulatorProcess>(TAVRINSIM_PATH, simDir, TAVRINSIM_SEED);
    ASSERT_TRUE(sim_->ready()) << "tavrinsim did not start";

    ctl_ = std::make_unique<ProgramRunner>(TAVRINCTL_PATH);
    for (const char* sub : {"home", "config", "data", "runtime", "program"}) {
        std::filesystem::create_directories(dir_.path() / sub);
    }
    ctl_->setEnv("HOME", (dir_.path() / "home").string());
    ctl_->setEnv("XDG_CONFIG_HOME", (dir_.path() / "config").string());
    ctl_->setEnv("XDG_DATA_HOME", (dir_.path() / "data").string());
    ctl_->setEnv("XDG_RUNTIME_DIR", (dir_.path() / "runtime").string());
    ctl_->setEnv("TAVRINNET_PROGRAM_DIR", (dir_.path() / "program").string());
    ctl_->setEnv("TAVRINNET_ENDPOINTS", sim_->endpointsFile().string());
    ctl_->setEnv("TAVRINNET_LOG_FILE", (dir_.path() / "debug.log").string());
    ctl_->setEnv("LC_ALL", "C.UTF-8");
}

void CliTest::TearDown() {
    if (inProcess_) {
        for (const auto& [name, value] : savedEnv_) {
            // No saved value means the variable was not set before, so it is removed rather than
            // left as an empty string.
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // Comes after the loop, so that the reload happens with the old variables back in place.
        platform::ReloadCurrentEndpoints();
    }
    ctl_.reset();
    sim_.reset();
}

ProgramResult CliTest::Ctl(const std::vector<std::string>& args, const std::string& input) {
    return ctl_->run(args, input);
}

Json::Value CliTest::CtlJson(std::vector<std::string> args, ProgramResult* result,
                             const std::string& input) {
    // The arguments are a copy, so the caller's list stays as it was.
    args.insert(args.begin(), "--json");
    ProgramResult r = ctl_->run(args, input);
    Json::Value v;
    std::istringstream in(r.out);
    if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) {
        // A failed parse can leave a partly filled value; callers get a plain null instead.
        v = Json::Value();
    }
    if (result != nullptr) {
        *result = std::move(r);
    }
    return v;
}

Json::Value CliTest::AdminGet(const std::string& pathAndQuery) {
    int status = 0;
    Json::Value v = sim_->adminGet(pathAndQuery, &status);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The test goes on with whatever came back.
    EXPECT_EQ(status, 200) << pathAndQuery << ": " << v.toStyledString();
    return v;
}

Json::Value CliTest::AdminPost(const std::string& path, const Json::Value& body) {
    int status = 0;
    Json::Value v = sim_->adminPost(path, body, &status);
    EXPECT_EQ(status, 200) << path << " " << body.toStyledString() << ": " << v.toStyledString();
    return v;
}

void CliTest::SetFault(const std::string& host, Json::Value fault) {
    fault["host"] = host;
    AdminPost("/admin/faults", fault);
}

std::string CliTest::SmsCode(const std::string& mobile) {
    // The number goes into the query unescaped, so it must be plain digits. Without a code in the
    // answer the result is empty.
    return AdminGet("/admin/sms?mobile=" + mobile).get("code", "").asString();
}

// Returns a copy taken at the time of the call; ask again after a change.
Json::Value CliTest::Account(const std::string& mobile) {
    const Json::Value state = AdminGet("/admin/state");
    for (const Json::Value& a : state["state"]["accounts"]) {
        if (a["mobile"].asString() == mobile) {
            return a;
        }
    }
    ADD_FAILURE() << "no account " << mobile;
    return Json::Value();
}

std::vector<std::string> CliTest::OnlineDevices(const std::string& mobile) {
    std::vector<std::string> ids;
    const Json::Value account = Account(mobile);
    for (const Json::Value& d : account["online"]) {
        ids.push_back(d["clientId"].asString());
    }
    return ids;
}

void CliTest::SetRadio(const std::vector<std::string>& ssids) {
    Json::Value radio(Json::objectValue);
    radio["adapter"] = true;
    radio["mac"] = "00:11:22:33:44:55";
    Json::Value networks(Json::arrayValue);
    int quality = 90;
    for (const std::string& ssid : ssids) {
        Json::Value n(Json::objectValue);
        n["ssid"] = ssid;
        n["quality"] = quality;
        n["flags"] = 0;
        networks.append(n);
        // Quality falls by 30 for each network: two names get 90 and 60, and CoffeeShop follows
        // with 44. A fourth name would get 0 and a fifth -30.
        quality -= 30;
    }
    Json::Value other(Json::objectValue);
    other["ssid"] = "CoffeeShop";
    other["quality"] = 44;
    other["flags"] = 0;
    networks.append(other);
    radio["networks"] = networks;
    AdminPost("/admin/radio", radio);
}

std::filesystem::path CliTest::SettingsDir() const {
    return dir_.path() / "config" / "tavrinnet";
}

// Reads the file on each call, so it sees what the latest tavrinctl run wrote.
std::string CliTest::Setting(const std::string& key) const {
    return platform::LoadIniFile(SettingsDir() / "tavrinnet.ini")
        .Get("tavrinnet", key)
        .value_or("");
}

void CliTest::LogIn(const std::string& mobile, const std::string& password) {
    // The "-" stands in for the password, which is then sent as one line of standard input.
    const ProgramResult r = Ctl({"login", mobile, "-"}, password + "\n");
    ASSERT_EQ(r.status, 0) << Describe(r);
}

void CliTest::RunHereInTheSandbox() {
    inProcess_ = true;
    const std::pair<const char*, std::string> values[] = {
        {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
        {"TAVRINNET_PROGRAM_DIR", (dir_.path() / "program").string()},
        {"TAVRINNET_ENDPOINTS", sim_->endpointsFile().string()},
    };
    for (const auto& [name, value] : values) {
        // setenv can invalidate the pointer getenv returned, so the old value is copied into
        // savedEnv_ before the variable is overwritten.
        const char* old = ::getenv(name);
        savedEnv_.emplace_back(name,
                               old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    platform::ReloadCurrentEndpoints();
}

void CliTest::ConnectFirstNetwork() {
    const ProgramResult r = Ctl({"connect", "0"});
    ASSERT_EQ(r.status, 0) << Describe(r);
}

}  // namespace tvl::test
