// The service simulator (tavrinsim) as a child process for end-to-end tests: started with
// "--endpoints-out" in a folder of the test's, stopped (SIGTERM, then SIGKILL) when the object
// goes. Its admin interface is reached over loopback with the client's own HTTP transport.
//
// Not thread safe; one per test.
#pragma once

#include <json/value.h>
#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tvl::test {

// The password of every account in tools/simulator/seed.json.
inline constexpr const char* kSeedPassword = "test1234";

class SimulatorProcess {
public:
    // Starts `program` and waits (real time, at most 30 s) until it reports "ready". A `seed`
    // file (JSON) gives it a starting state; without one it starts empty.
    SimulatorProcess(const std::filesystem::path& program, const std::filesystem::path& dir,
                     const std::filesystem::path& seed = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool ready() const { return ready_; }
    // The endpoints override file it wrote (for TAVRINNET_ENDPOINTS).
    const std::filesystem::path& endpointsFile() const { return endpoints_; }
    // "http://127.0.0.1:PORT" of the admin interface.
    const std::string& adminUrl() const { return adminUrl_; }

    // Admin calls: the answer's JSON object (null when the call failed at HTTP level; the HTTP
    // status goes to *httpStatus when given).
    Json::Value adminGet(std::string_view pathAndQuery, int* httpStatus = nullptr) const;
    Json::Value adminPost(std::string_view path, const Json::Value& body,
                          int* httpStatus = nullptr) const;

private:
    Json::Value admin(const std::string& method, std::string_view path, const std::string& body,
                      int* httpStatus) const;

    pid_t pid_ = -1;
    bool ready_ = false;
    std::filesystem::path endpoints_;
    std::string adminUrl_;
};

// While it lives, the process's endpoint settings are read from `file` (TAVRINNET_ENDPOINTS, as
// a simulator's endpoints file names them); afterwards they are what they were.
class ScopedEndpoints {
public:
    explicit ScopedEndpoints(const std::filesystem::path& file);
    ~ScopedEndpoints();
    ScopedEndpoints(const ScopedEndpoints&) = delete;
    ScopedEndpoints& operator=(const ScopedEndpoints&) = delete;

private:
    std::optional<std::string> old_;
};

// A JSON object of `members`: admin call bodies written in place.
Json::Value JsonObject(std::initializer_list<std::pair<const char*, Json::Value>> members);

}  // namespace tvl::test
