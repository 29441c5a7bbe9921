/*
 * Drives the simulated wireless back end through its public interface, with a radio file as the
 * only state behind it. A test writes the file, opens a handle and compares what the handle
 * reports, or calls connect and disconnect and looks for the change in the records. The file may
 * appear, change or vanish while the back end lives, and the next query has to show it. The last
 * tests cover names that select no simulated radio, the limits of the SSID buffer and the back end
 * shared by the process.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/endpoints.h"
#include "platform/wlan/radio_file.h"
#include "platform/wlan/wlan.h"
#include "tests/wlan/radio_test_support.h"

namespace tvl::platform::wlan {
namespace {

using testing::TempDir;
using testing::WriteText;

struct Seen {
    std::vector<InterfaceInfo> interfaces;
    // Starts as a failure so that a query that was never made cannot pass for Ok or NotFound.
    Status networksStatus = Status::Failed;
    std::vector<AvailableNetwork> networks;
};

// Opens a new handle on each call, so successive looks at one back end show whether the back end
// itself follows the file.
Seen Look(Backend& backend) {
    Seen seen;
    auto handle = backend.open(1);
    if (!handle) {
        ADD_FAILURE() << "open failed";
        return seen;
    }
    EXPECT_EQ(handle->negotiatedVersion(), 1u);
    EXPECT_EQ(handle->enumInterfaces(seen.interfaces), Status::Ok);
    // With no interface listed the query still goes out, under the name the simulated adapter
    // would have; this is how the tests without an adapter get their NotFound.
    const std::string id = seen.interfaces.empty() ? "sim0" : seen.interfaces[0].id;
    seen.networksStatus =
        handle->getAvailableNetworks(id, kIncludeAllManualHiddenProfiles, seen.networks);
    return seen;
}

std::unique_ptr<Backend> SimOn(const std::filesystem::path& path) {
    return CreateBackend("sim:" + path.string());
}

struct NoAdapterCase {
    const char* label;
    const char* text;  // nullptr: no file
};

// A broken file is not reported as an error of its own: enumeration succeeds with an empty list,
// just as it does for a missing file, and only the query for networks returns NotFound.
TEST(SimBackend, MissingMalformedOrAdapterFalseMeansNoAdapter) {
    const NoAdapterCase cases[] = {
        {"missing file", nullptr},
        {"empty file", ""},
        {"not JSON", "<xml/>"},
        {"bad record", R"({"adapter": true, "networks": [{"ssid": 1}]})"},
        {"adapter false", R"({"adapter": false, "networks": [{"ssid": "Tavrin"}]})"},
        {"adapter missing", R"({"networks": [{"ssid": "Tavrin"}]})"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir / "radio.json";
        if (c.text)
            WriteText(path, c.text);
        auto backend = SimOn(path);
        const Seen seen = Look(*backend);
        EXPECT_TRUE(seen.interfaces.empty()) << c.label;
        EXPECT_EQ(seen.networksStatus, Status::NotFound) << c.label;
        EXPECT_TRUE(seen.networks.empty()) << c.label;
    }
}

TEST(SimBackend, ListsTheRecordsInFileOrder) {
    TempDir dir;
    const auto path = dir / "radio.json";
    // Two records share an SSID on purpose: the back end passes records on as they stand and does
    // not merge them or sort them by strength.
    WriteText(path, R"({"adapter": true, "mac": "00:11:22:33:44:55", "networks": [
        {"ssid": "Tavrin-Free", "quality": 80, "flags": 0},
        {"ssid": "CoffeeShop", "quality": 40, "flags": 2},
        {"ssid": "Tavrin-Free", "quality": 79, "flags": 1}]})");
    auto backend = SimOn(path);
    const Seen seen = Look(*backend);
    ASSERT_EQ(seen.interfaces.size(), 1u);
    EXPECT_EQ(seen.interfaces[0].id, "sim0");
    EXPECT_EQ(seen.interfaces[0].mac, "00:11:22:33:44:55");
    EXPECT_FALSE(seen.interfaces[0].description.empty());
    ASSERT_EQ(seen.networksStatus, Status::Ok);
    ASSERT_EQ(seen.networks.size(), 3u);

    EXPECT_EQ(seen.networks[0].ssid.view(), "Tavrin-Free");
    EXPECT_EQ(seen.networks[0].ssid.length, 11u);
    EXPECT_EQ(seen.networks[0].signalQuality, 80u);
    EXPECT_EQ(seen.networks[0].flags, 0u);
    EXPECT_EQ(seen.networks[0].profileName, "");
    EXPECT_EQ(seen.networks[0].bssType, BssType::Infrastructure);

    EXPECT_EQ(seen.networks[1].ssid.view(), "CoffeeShop");
    EXPECT_EQ(seen.networks[1].flags, kNetworkHasProfile);
    // The file stores no profile name, only the profile bit, so the back end uses the SSID as the
    // name. Records without the bit have an empty name.
    EXPECT_EQ(seen.networks[1].profileName, "CoffeeShop") << "a stored profile has a name";

    EXPECT_EQ(seen.networks[2].flags, kNetworkConnected);
    EXPECT_EQ(seen.networks[2].signalQuality, 79u);
}

TEST(SimBackend, SeesEveryKindOfChangeOfTheFile) {
    TempDir dir;
    const auto path = dir / "radio.json";
    // Made before the file exists and kept for the whole test, so nothing it learned at creation
    // or in an earlier look may outlive a change of the file.
    auto backend = SimOn(path);
    EXPECT_TRUE(Look(*backend).interfaces.empty()) << "no file yet";

    ASSERT_TRUE(WriteRadioFile(path, {true, "m", {{"Tavrin-1", 10, 0}}}));
    Seen seen = Look(*backend);
    ASSERT_EQ(seen.networks.size(), 1u) << "file appeared";

    ASSERT_TRUE(WriteRadioFile(path, {true, "m", {{"Tavrin-1", 10, 0}, {"Tavrin-2", 20, 0}}}));
    EXPECT_EQ(Look(*backend).networks.size(), 2u) << "atomic replacement";

    // Rewritten in place with the same size: the modification time tells.
    WriteText(path, R"({"adapter": true, "networks": [{"ssid": "Tavrin-A", "quality": 1}]})");
    // UTIME_OMIT leaves the access time alone and the modification time becomes 1000 seconds after
    // the epoch. The second write gets 2000, so the two differ however coarse the clock of the
    // file system is.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // This look is needed between the two writes: it makes the back end read the first content,
    // which must not be served again after the second.
    ASSERT_EQ(Look(*backend).networks.at(0).ssid.view(), "Tavrin-A");
    WriteText(path, R"({"adapter": true, "networks": [{"ssid": "Tavrin-B", "quality": 1}]})");
    const timespec later[2] = {{0, UTIME_OMIT}, {2000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(Look(*backend).networks.at(0).ssid.view(), "Tavrin-B");

    // A file that was good before must not live on as the last known state once it is malformed.
    WriteText(path, "{oops");
    EXPECT_TRUE(Look(*backend).interfaces.empty()) << "became malformed";

    std::filesystem::remove(path);
    EXPECT_TRUE(Look(*backend).interfaces.empty()) << "removed";

    ASSERT_TRUE(WriteRadioFile(path, {true, "m", {{"Tavrin-9", 10, 0}}}));
    EXPECT_EQ(Look(*backend).networks.at(0).ssid.view(), "Tavrin-9") << "back again";
}

TEST(SimBackend, ConnectAndDisconnectChangeTheFile) {
    TempDir dir;
    const auto path = dir / "radio.json";
    // Connecting to Tavrin-1 turns the flags 1, 2, 0 into 0, 2, 1: Home loses its bit, the profile
    // record is passed over, and the profile-less record after it is marked.
    ASSERT_TRUE(WriteRadioFile(
        path, {true, "m", {{"Home", 90, 1}, {"Tavrin-1", 50, 2}, {"Tavrin-1", 50, 0}}}));
    auto backend = SimOn(path);
    auto handle = backend->open(1);
    ASSERT_TRUE(handle);
    ConnectionParams params;
    ASSERT_TRUE(params.ssid.assign("Tavrin-1"));
    EXPECT_EQ(handle->connect("sim0", params), Status::Ok);
    std::vector<AvailableNetwork> networks;
    // Same handle as the connect, so a handle sees its own edit without being opened again.
    ASSERT_EQ(handle->getAvailableNetworks("sim0", 0, networks), Status::Ok);
    ASSERT_EQ(networks.size(), 3u);
    EXPECT_EQ(networks[0].flags, 0u);
    EXPECT_EQ(networks[1].flags, kNetworkHasProfile);
    EXPECT_EQ(networks[2].flags, kNetworkConnected);

    EXPECT_EQ(handle->disconnect("sim0"), Status::Ok);
    ASSERT_EQ(handle->getAvailableNetworks("sim0", 0, networks), Status::Ok);
    EXPECT_EQ(networks[2].flags, 0u);
}

TEST(SimBackend, RejectsWhatItCannotDo) {
    TempDir dir;
    const auto path = dir / "radio.json";
    ASSERT_TRUE(WriteRadioFile(path, {true, "m", {{"Tavrin-1", 50, 0}}}));
    auto backend = SimOn(path);

    Status status = Status::Ok;
    // Versions 1 and 2 can be opened and 3 is refused: the handle is null and the reason comes
    // through the status argument.
    EXPECT_FALSE(backend->open(3, &status));
    EXPECT_EQ(status, Status::InvalidParameter);
    auto handle = backend->open(2, &status);
    ASSERT_TRUE(handle);
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(handle->negotiatedVersion(), 2u);

    // Filled beforehand to show that a failing query empties the list and does not leave old
    // records in it.
    std::vector<AvailableNetwork> networks(2);
    EXPECT_EQ(handle->getAvailableNetworks("wlan9", 0, networks), Status::NotFound);
    EXPECT_TRUE(networks.empty());

    ConnectionParams params;
    ASSERT_TRUE(params.ssid.assign("Tavrin-1"));
    EXPECT_EQ(handle->connect("wlan9", params), Status::NotFound);
    EXPECT_EQ(handle->disconnect("wlan9"), Status::NotFound);
    // The interface and the SSID are both valid here, so it is the mode alone that gets the call
    // refused.
    params.mode = ConnectionMode::Profile;
    EXPECT_EQ(handle->connect("sim0", params), Status::InvalidParameter);
    params.mode = ConnectionMode::DiscoveryUnsecure;
    ASSERT_TRUE(params.ssid.assign("Elsewhere"));
    EXPECT_EQ(handle->connect("sim0", params), Status::NotFound);
    // None of the refused calls above may have touched the file.
    EXPECT_EQ(ReadRadioFile(path)->networks[0].flags, 0u);
}

TEST(CreateBackend, OtherNamesReportNoAdapter) {
    // Names are matched exactly: a prefix without a path, one in capitals and a name with a
    // trailing space all count as unknown.
    const char* const names[] = {"", "sim:", "wifi", "SIM:/tmp/x", "nm "};
    for (const char* name : names) {
        auto backend = CreateBackend(name);
        // An unknown name still gives a usable back end, one that opens normally and lists no
        // interface, so a caller needs no null check for it.
        ASSERT_TRUE(backend) << name;
        Status status = Status::Failed;
        auto handle = backend->open(1, &status);
        ASSERT_TRUE(handle) << name;
        EXPECT_EQ(status, Status::Ok) << name;
        std::vector<InterfaceInfo> interfaces(1);
        EXPECT_EQ(handle->enumInterfaces(interfaces), Status::Ok) << name;
        EXPECT_TRUE(interfaces.empty()) << name;
        ConnectionParams params;
        // Which error comes back is left open; it only must not be Ok.
        EXPECT_NE(handle->connect("sim0", params), Status::Ok) << name;
        EXPECT_NE(handle->disconnect("sim0"), Status::Ok) << name;
    }
}

TEST(Ssid, AssignKeepsAtMost32Bytes) {
    Ssid ssid;
    EXPECT_TRUE(ssid.assign("12345678901234567890123456789012"));
    EXPECT_EQ(ssid.length, 32u);
    EXPECT_EQ(ssid.view().size(), 32u);
    EXPECT_FALSE(ssid.assign("123456789012345678901234567890123"));
    // A refused assign empties the SSID; neither the earlier 32 bytes nor a shortened form of the
    // new ones remain.
    EXPECT_EQ(ssid.length, 0u);
    // The explicit length is needed because a plain literal would end at the zero byte, which is a
    // valid byte of an SSID.
    EXPECT_TRUE(ssid.assign(std::string_view("a\0b", 3)));
    EXPECT_EQ(ssid.view(), std::string_view("a\0b", 3));
    Ssid bogus;
    bogus.length = 99;  // a length beyond the buffer is read as 32
    EXPECT_EQ(bogus.view().size(), 32u);
}

}  // namespace
}  // namespace tvl::platform::wlan

namespace tvl::platform::wlan {
namespace {

// The only test that touches the process-wide back end (ctest runs each test in its own process).
TEST(DefaultBackend, FollowsTheEndpointsSetting) {
    testing::TempDir dir;
    const auto path = dir / "radio.json";
    ASSERT_TRUE(WriteRadioFile(path, {true, "02:00:00:00:00:07", {{"Tavrin-1", 50, 0}}}));
    // Works on a copy of the current endpoints, so the settings other than the wireless back end
    // keep their values.
    Endpoints endpoints = CurrentEndpoints();
    endpoints.wlanBackend = "sim:" + path.string();
    SetCurrentEndpoints(endpoints);

    Backend& backend = DefaultBackend();
    EXPECT_EQ(&backend, &DefaultBackend()) << "one back end per process";
    auto handle = backend.open(1);
    ASSERT_TRUE(handle);
    std::vector<InterfaceInfo> interfaces;
    ASSERT_EQ(handle->enumInterfaces(interfaces), Status::Ok);
    ASSERT_EQ(interfaces.size(), 1u);
    // This address stands only in the file written above, so finding it proves that the setting
    // led to that file.
    EXPECT_EQ(interfaces[0].mac, "02:00:00:00:00:07");
}

}  // namespace
}  // namespace tvl::platform::wlan
