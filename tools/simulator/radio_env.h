// The sim radio environment shared with the client's sim wireless back end: a JSON file with
// the adapter flag, the adapter's MAC address and the available-network records in the order
// the system lists them. Writers replace the file atomically; readers treat a missing or
// malformed file as "no adapter".
#pragma once

#include <json/json.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvl::sim {

struct RadioNetwork {
    std::string ssid;
    int quality = 0;
    int flags = 0;  // 1: connected, 2: has a stored profile
};

struct RadioEnvironment {
    bool adapter = false;
    std::string mac;
    std::vector<RadioNetwork> networks;

    // The SSID of the first connected record, if any.
    std::optional<std::string> connectedSsid() const;
    // Connected to a network whose name holds "tavrin" (letters compared without case).
    bool onServiceNetwork() const;
};

bool IsServiceSsid(const std::string& ssid);

// From a JSON value; nullopt when its shape is wrong.
std::optional<RadioEnvironment> RadioFromJson(const Json::Value& value);
Json::Value RadioToJson(const RadioEnvironment& radio);

// Missing or malformed file: an environment without adapter.
RadioEnvironment ReadRadioFile(const std::filesystem::path& path);
// Temp file in the same folder, fsync, rename.
bool WriteRadioFile(const std::filesystem::path& path, const RadioEnvironment& radio,
                    std::string* error);

// Writes `text` to `path` through a temporary file and a rename, so readers never see a
// partial file.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text,
                         std::string* error);

}  // namespace tvl::sim
