/*
 * Turns a simulated wireless state into JSON text on disk and back, and answers whether that state
 * counts as connected. Reading goes from file text through the JSON parser to RadioFromJson, which
 * accepts the whole value or nothing. Writing runs the other way and ends in a general helper that
 * swaps a finished temporary file into place. The functions share no radio state; the one static
 * is a counter for temporary file names.
 */
#include "tools/simulator/radio_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/simulator/json_util.h"

namespace tvl::sim {

// With the adapter off the records are ignored, even if one still has its connected bit set. Bit 1
// is tested alone, so flags 1 and 3 both count as connected while 2 does not.
std::optional<std::string> RadioEnvironment::connectedSsid() const {
    if (!adapter) {
        return std::nullopt;
    }
    for (const auto& network : networks) {
        if ((network.flags & 1) != 0) {
            return network.ssid;
        }
    }
    return std::nullopt;
}

// Looks through the connected records beyond the first, so it can differ from connectedSsid():
// with "Home" and "Tavrin-5" both connected, that returns "Home" while this returns true.
bool RadioEnvironment::onServiceNetwork() const {
    if (!adapter) {
        return false;
    }
    for (const auto& network : networks) {
        if ((network.flags & 1) != 0 && IsServiceSsid(network.ssid)) {
            return true;
        }
    }
    return false;
}

bool IsServiceSsid(const std::string& ssid) {
    // Folds only A to Z, independent of the locale; other bytes of the SSID stay as they are.
    // "MyTAVRIN_5G" becomes "mytavrin_5g" and matches.
    std::string lower = ssid;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower.find("tavrin") != std::string::npos;
}

std::optional<RadioEnvironment> RadioFromJson(const Json::Value& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    RadioEnvironment radio;
    // The const operator[] yields a null value for a missing key, so an absent member and an
    // explicit null both take the default, while a wrong type rejects the whole document.
    const Json::Value& adapter = value["adapter"];
    if (!adapter.isNull() && !adapter.isBool()) {
        return std::nullopt;
    }
    radio.adapter = adapter.isBool() && adapter.asBool();
    const Json::Value& mac = value["mac"];
    if (!mac.isNull() && !mac.isString()) {
        return std::nullopt;
    }
    radio.mac = mac.isString() ? mac.asString() : "";
    const Json::Value& networks = value["networks"];
    if (!networks.isNull() && !networks.isArray()) {
        return std::nullopt;
    }
    for (const auto& entry : networks) {
        // One bad record discards the complete environment instead of being skipped, so a caller
        // never gets a shortened list.
        if (!entry.isObject() || !entry["ssid"].isString()) {
            return std::nullopt;
        }
        RadioNetwork network;
        network.ssid = entry["ssid"].asString();
        const auto quality = IntMember(entry, "quality");
        const auto flags = IntMember(entry, "flags");
        // The SSID limit counts bytes, not characters. The ranges are checked on the wider
        // integers before the casts to int below; flags up to 3 allow just the two known bits.
        if (network.ssid.size() > 32 || (quality && (*quality < 0 || *quality > 100)) ||
            (flags && (*flags < 0 || *flags > 3))) {
            return std::nullopt;
        }
        network.quality = static_cast<int>(quality.value_or(0));
        network.flags = static_cast<int>(flags.value_or(0));
        radio.networks.push_back(std::move(network));
    }
    return radio;
}

// Does not check ranges, so callers must keep to the limits of RadioFromJson: a quality of 101
// would be written but refused on the next read.
Json::Value RadioToJson(const RadioEnvironment& radio) {
    Json::Value value(Json::objectValue);
    value["adapter"] = radio.adapter;
    value["mac"] = radio.mac;
    Json::Value networks(Json::arrayValue);
    for (const auto& network : radio.networks) {
        Json::Value entry(Json::objectValue);
        entry["ssid"] = network.ssid;
        entry["quality"] = network.quality;
        entry["flags"] = network.flags;
        networks.append(entry);
    }
    value["networks"] = networks;
    return value;
}

RadioEnvironment ReadRadioFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    Json::Value value;
    if (!ParseJson(text.str(), value)) {
        return {};
    }
    return RadioFromJson(value).value_or(RadioEnvironment{});
}

bool WriteRadioFile(const std::filesystem::path& path, const RadioEnvironment& radio,
                    std::string* error) {
    return WriteFileAtomically(path, WriteJson(RadioToJson(radio)) + "\n", error);
}

bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text,
                         std::string* error) {
    static std::atomic<unsigned> counter{0};
    // The process id and the counter keep concurrent writers, in other processes or threads, off
    // each other's temporary file. Staying beside the target keeps the rename within one folder.
    const std::string temp = path.string() + ".tmp" + std::to_string(::getpid()) + "." +
                             std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto fail = [&](const char* what) {
        if (error != nullptr) {
            *error = std::string(what) + " " + path.string() + ": " + std::strerror(errno);
        }
        return false;
    };
    if (fd < 0) {
        return fail("cannot create");
    }
    std::size_t written = 0;
    while (written < text.size()) {
        // write() may take only part of the text, so the loop resumes at the first unwritten byte.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return fail("cannot write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return fail("cannot flush");
    }
    // Renaming comes after the flush, so the final name does not point at data that has yet to
    // reach the disk.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return fail("cannot rename onto");
    }
    return true;
}

}  // namespace tvl::sim
