// The sim radio environment: a JSON file, shared by the `sim` wireless back end and the service
// simulator, that describes what the PC's radio sees.
//
//   { "adapter": true, "mac": "00:11:22:33:44:55",
//     "networks": [ { "ssid": "Tavrin-Free", "quality": 80, "flags": 0 }, ... ] }
//
// "networks" are the available-network records in the order the system lists them; "flags" are
// the record's bits (1 connected, 2 stored profile). A missing or malformed file means no adapter.
// Writers replace the file atomically (temp file, fsync, rename) and serialise their
// read-modify-write cycles with an advisory lock on PATH + ".lock"; readers never lock.
//
// Thread safety: the functions keep no state; concurrent callers in one or several processes are
// safe with each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wlan/wlan.h"

namespace tvl::platform::wlan {

struct RadioNetwork {
    std::string ssid;           // 1..32 bytes
    std::uint32_t quality = 0;  // 0..100
    std::uint32_t flags = 0;    // kNetworkConnected | kNetworkHasProfile (other bits kept)
    friend bool operator==(const RadioNetwork&, const RadioNetwork&) = default;
};

struct RadioEnvironment {
    bool adapter = false;
    std::string mac;
    std::vector<RadioNetwork> networks;
    friend bool operator==(const RadioEnvironment&, const RadioEnvironment&) = default;
};

// Nullopt when `text` is not a radio environment: not a JSON object, "adapter" not a boolean,
// "mac" not a text, "networks" not an array, or a record whose "ssid" is not a text of 1 to 32
// bytes, whose "quality" is not an integer 0..100 or whose "flags" is not an unsigned integer.
// Missing members take their defaults (no adapter, no MAC, no networks, quality and flags 0).
std::optional<RadioEnvironment> ParseRadioEnvironment(std::string_view text);
std::string FormatRadioEnvironment(const RadioEnvironment& env);

// Nullopt when the file is missing, unreadable or malformed.
std::optional<RadioEnvironment> ReadRadioFile(const std::filesystem::path& path);
// Replaces the whole file atomically. False when it could not be written (the old file stays).
bool WriteRadioFile(const std::filesystem::path& path, const RadioEnvironment& env);

// Connecting: sets the connected bit on the first record of `ssid` without a stored profile and
// clears it on every other record. Disconnecting: clears it everywhere. Both rewrite the file
// only when a bit changes and keep members they do not know (the simulator's own data).
// NotFound: no adapter (file missing, malformed or "adapter" false), or (connect) no
// profile-less record of `ssid`; the file is then unchanged. Failed: it could not be written.
Status MarkConnected(const std::filesystem::path& path, std::string_view ssid);
Status ClearConnected(const std::filesystem::path& path);

}  // namespace tvl::platform::wlan
