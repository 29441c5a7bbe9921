// The `nm` back end against python-dbusmock's NetworkManager on a private system bus.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"
#include "platform/wlan/backends.h"
#include "tests/support/temp_dir.h"
#include "tests/wlan/nm_mock.h"

namespace tvl::platform::wlan {
namespace {

using testing::Eventually;
using testing::NmMock;
using SteadyClock = std::chrono::steady_clock;

struct Record {
    std::string profile;
    std::string ssid;
    std::uint32_t quality;
    std::uint32_t flags;
    BssType bss = BssType::Infrastructure;
    friend bool operator==(const Record&, const Record&) = default;
};

std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.profile << "|" << r.ssid << "|" << r.quality << "|" << r.flags << "|"
              << static_cast<int>(r.bss) << "}";
}

std::vector<Record> Networks(Backend& backend, const std::string& iface = "wlan0") {
    std::vector<Record> out;
    auto handle = backend.open(1);
    if (!handle)
        return out;
    std::vector<AvailableNetwork> list;
    if (handle->getAvailableNetworks(iface, kIncludeAllManualHiddenProfiles, list) != Status::Ok)
        return out;
    for (const AvailableNetwork& n : list)
        out.push_back(
            {n.profileName, std::string(n.ssid.view()), n.signalQuality, n.flags, n.bssType});
    return out;
}

// Waits until the back end lists `expected`; the last list seen otherwise.
std::vector<Record> NetworksWhen(Backend& backend, const std::vector<Record>& expected) {
    std::vector<Record> seen;
    Eventually([&] {
        seen = Networks(backend);
        return seen == expected;
    });
    return seen;
}

ConnectionParams Discovery(std::string_view ssid) {
    ConnectionParams params;
    params.mode = ConnectionMode::DiscoveryUnsecure;
    params.ssid.assign(ssid);
    return params;
}

class NmBackendTest : public testing::NmMockTest {
protected:
    std::unique_ptr<Backend> makeBackend() {
        NmOptions options;
        options.clock = &clock_;
        return CreateNmBackend(options);
    }
    VirtualClock clock_;
};

struct Ap {
    std::string ssid;
    std::uint8_t strength;
    bool secured = false;
    bool adhoc = false;
};

struct AirCase {
    const char* label;
    std::vector<Ap> aps;
    std::vector<std::pair<std::string, std::string>> profiles;  // name, SSID
    int activeAp;                                               // index into aps, -1: none
    std::vector<Record> records;
};

TEST_F(NmBackendTest, AvailableNetworksFromTheAir) {
    const AirCase cases[] = {
        {"same SSID merged with the strongest quality, in NetworkManager's order",
         {{"Tavrin-Free", 40}, {"Cafe", 70}, {"Tavrin-Free", 90}},
         {},
         -1,
         {{"", "Tavrin-Free", 90, 0}, {"", "Cafe", 70, 0}}},
        {"a saved profile gives its record, then the profile-less one",
         {{"Home", 55, true}, {"Tavrin-1", 30}},
         {{"Home profile", "Home"}},
         -1,
         {{"Home profile", "Home", 55, 2}, {"", "Home", 55, 0}, {"", "Tavrin-1", 30, 0}}},
        {"connected bit follows the active access point",
         {{"Tavrin-1", 30}, {"Tavrin-2", 60}, {"Tavrin-2", 20}},
         {{"Two", "Tavrin-2"}},
         2,
         {{"", "Tavrin-1", 30, 0}, {"Two", "Tavrin-2", 60, 3}, {"", "Tavrin-2", 60, 1}}},
        {"ad hoc networks and raw SSID bytes",
         {{"Mesh", 45, false, true}, {std::string("Tavrin-\xe5\x85\x8d\xff", 11), 65}},
         {},
         -1,
         {{"", "Mesh", 45, 0, BssType::Independent},
          {"", std::string("Tavrin-\xe5\x85\x8d\xff", 11), 65, 0}}},
        {"hidden networks are left out",
         {{"", 80}, {"Tavrin-1", 20}},
         {},
         -1,
         {{"", "Tavrin-1", 20, 0}}},
    };
    for (const AirCase& c : cases) {
        mock_->reset();
        const std::string dev = mock_->addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
        std::vector<std::string> paths;
        int n = 0;
        for (const Ap& ap : c.aps) {
            paths.push_back(mock_->addNetwork(dev, "ap" + std::to_string(n++), ap.ssid, ap.strength,
                                              ap.secured, ap.adhoc));
        }
        for (const auto& [name, ssid] : c.profiles)
            mock_->addSavedProfile(name, ssid);
        if (c.activeAp >= 0)
            mock_->connectDevice(dev, paths[static_cast<std::size_t>(c.activeAp)]);
        auto backend = makeBackend();
        EXPECT_EQ(NetworksWhen(*backend, c.records), c.records) << c.label;
    }
}

TEST_F(NmBackendTest, InterfacesAreTheManagedWifiDevices) {
    mock_->addEthernetDevice("eth0");
    auto backend = makeBackend();
    {
        auto handle = backend->open(2);
        ASSERT_TRUE(handle);
        EXPECT_EQ(handle->negotiatedVersion(), 2u);
        std::vector<InterfaceInfo> interfaces(1);
        EXPECT_EQ(handle->enumInterfaces(interfaces), Status::Ok);
        EXPECT_TRUE(interfaces.empty()) << "no Wi-Fi device: no adapter";
        std::vector<AvailableNetwork> list(1);
        EXPECT_EQ(handle->getAvailableNetworks("eth0", 2, list), Status::NotFound);
        EXPECT_TRUE(list.empty());
    }
    mock_->addWirelessDevice("wlp2s0", "iwlwifi", "AA:BB:CC:00:11:22");
    std::vector<InterfaceInfo> interfaces;
    EXPECT_TRUE(Eventually([&] {
        auto handle = backend->open(1);
        return handle && handle->enumInterfaces(interfaces) == Status::Ok &&
               interfaces.size() == 1 && interfaces[0].mac == "AA:BB:CC:00:11:22" &&
               interfaces[0].description == "iwlwifi";
    }));
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].id, "wlp2s0");
    EXPECT_EQ(backend->open(3), nullptr) << "client versions are 1 and 2";
}

TEST_F(NmBackendTest, ConnectJoinsOpenNetworksWithoutLeavingAProfile) {
    const std::string dev = mock_->addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
    mock_->addNetwork(dev, "free", "Tavrin-Free", 80);
    mock_->addNetwork(dev, "locked", "Tavrin-Locked", 70, true);
    mock_->addNetwork(dev, "cafe", "Cafe", 60);
    mock_->addSavedProfile("Cafe profile", "Cafe");
    const std::vector<NmMock::Connection> saved = {{"Cafe profile", false, 0}};
    auto backend = makeBackend();
    const std::vector<Record> idle = {{"", "Tavrin-Free", 80, 0},
                                      {"", "Tavrin-Locked", 70, 0},
                                      {"Cafe profile", "Cafe", 60, 2},
                                      {"", "Cafe", 60, 0}};
    ASSERT_EQ(NetworksWhen(*backend, idle), idle);
    auto handle = backend->open(1);
    ASSERT_TRUE(handle);

    // Refused: a secured network without profile, a network out of range, a profile mode.
    EXPECT_EQ(handle->connect("wlan0", Discovery("Tavrin-Locked")), Status::NotFound);
    EXPECT_EQ(handle->connect("wlan0", Discovery("Elsewhere")), Status::NotFound);
    EXPECT_EQ(handle->connect("wlan1", Discovery("Tavrin-Free")), Status::NotFound);
    ConnectionParams temporary = Discovery("Tavrin-Free");
    temporary.mode = ConnectionMode::TemporaryProfile;
    EXPECT_EQ(handle->connect("wlan0", temporary), Status::InvalidParameter);
    EXPECT_EQ(mock_->savedConnections(), saved);

    // A discovery join: a volatile connection, shown connected by the next scan.
    EXPECT_EQ(handle->connect("wlan0", Discovery("Tavrin-Free")), Status::Ok);
    EXPECT_EQ(mock_->lastPersist(), "volatile");
    const std::vector<Record> joined = {{"", "Tavrin-Free", 80, 1},
                                        {"", "Tavrin-Locked", 70, 0},
                                        {"Cafe profile", "Cafe", 60, 2},
                                        {"", "Cafe", 60, 0}};
    EXPECT_EQ(NetworksWhen(*backend, joined), joined);
    for (const auto& c : mock_->savedConnections()) {
        if (c.id != "Cafe profile") {
            EXPECT_TRUE(c.unsaved) << c.id << ": nothing written to disk";
            EXPECT_NE(c.flags & 0x4u, 0u) << c.id << ": volatile";
        }
    }

    // Disconnect clears the bit, and NetworkManager forgets the volatile connection.
    EXPECT_EQ(handle->disconnect("wlan0"), Status::Ok);
    EXPECT_EQ(NetworksWhen(*backend, idle), idle);
    EXPECT_EQ(mock_->savedConnections(), saved);
    EXPECT_EQ(handle->disconnect("wlan0"), Status::Ok) << "not connected: nothing to drop";

    // A network with a saved profile joins through the profile; no new one appears.
    EXPECT_EQ(handle->connect("wlan0", Discovery("Cafe")), Status::Ok);
    const std::vector<Record> cafe = {{"", "Tavrin-Free", 80, 0},
                                      {"", "Tavrin-Locked", 70, 0},
                                      {"Cafe profile", "Cafe", 60, 3},
                                      {"", "Cafe", 60, 1}};
    EXPECT_EQ(NetworksWhen(*backend, cafe), cafe);
    EXPECT_EQ(mock_->savedConnections(), saved);
    EXPECT_EQ(handle->disconnect("wlan0"), Status::Ok);
}

TEST_F(NmBackendTest, SecuredNetworkJoinsThroughItsProfile) {
    const std::string dev = mock_->addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
    mock_->addNetwork(dev, "office", "Office", 70, true);
    mock_->addSavedProfile("Office", "Office", true);
    auto backend = makeBackend();
    const std::vector<Record> idle = {{"Office", "Office", 70, 2}, {"", "Office", 70, 0}};
    ASSERT_EQ(NetworksWhen(*backend, idle), idle);
    auto handle = backend->open(1);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->connect("wlan0", Discovery("Office")), Status::Ok);
    const std::vector<Record> joined = {{"Office", "Office", 70, 3}, {"", "Office", 70, 1}};
    EXPECT_EQ(NetworksWhen(*backend, joined), joined);
}

TEST_F(NmBackendTest, StaleScanGetsOneBackgroundRequestPerInterval) {
    const std::string dev = mock_->addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
    mock_->addNetwork(dev, "free", "Tavrin-Free", 80);
    auto backend = makeBackend();
    const std::vector<Record> one = {{"", "Tavrin-Free", 80, 0}};
    ASSERT_EQ(NetworksWhen(*backend, one), one);
    auto handle = backend->open(1);
    ASSERT_TRUE(handle);
    std::vector<AvailableNetwork> list;
    // Requests go out in the background. A disconnect is a round trip to the mock on the back
    // end's connection: when it returns, the mock has seen every earlier request and the back end
    // every change the mock announced before.
    auto requests = [&] {
        EXPECT_EQ(handle->disconnect("wlan0"), Status::Ok);
        return mock_->scanRequests(dev);
    };
    auto scan = [&] { EXPECT_EQ(handle->getAvailableNetworks("wlan0", 2, list), Status::Ok); };
    scan();
    EXPECT_EQ(requests(), 0u) << "a fresh scan is read from the cache";

    mock_->setLastScanAge(dev, 60'000);
    requests();
    scan();
    EXPECT_EQ(requests(), 1u);
    for (int i = 0; i < 5; ++i)
        scan();
    EXPECT_EQ(requests(), 1u) << "at most one request per 30 s";
    clock_.advance(std::chrono::seconds(29));
    scan();
    EXPECT_EQ(requests(), 1u);
    clock_.advance(std::chrono::seconds(2));
    scan();
    EXPECT_EQ(requests(), 2u);

    mock_->setLastScanAge(dev, 1'000);
    requests();
    clock_.advance(std::chrono::seconds(31));
    scan();
    EXPECT_EQ(requests(), 2u) << "a recent scan needs no request";
}

TEST_F(NmBackendTest, SilentServiceFailsWithinTheBound) {
    mock_->addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
    NmOptions options;
    options.bound = std::chrono::milliseconds(300);
    options.clock = &clock_;
    auto backend = CreateNmBackend(options);
    mock_->freeze();
    const auto start = SteadyClock::now();
    Status status = Status::Ok;
    EXPECT_EQ(backend->open(1, &status), nullptr);
    const auto first = SteadyClock::now() - start;
    EXPECT_EQ(backend->open(1, &status), nullptr);
    const auto both = SteadyClock::now() - start;
    mock_->thaw();
    EXPECT_EQ(status, Status::ServiceUnavailable);
    EXPECT_GE(first, std::chrono::milliseconds(300));
    // The second call does not wait again: the first attempt is still under way.
    EXPECT_LT(both, std::chrono::milliseconds(300) + std::chrono::seconds(1));
    // The answer arrives later and is taken up by a later call.
    EXPECT_TRUE(Eventually([&] { return backend->open(1) != nullptr; }));
}

TEST(NmBackendAbsent, NoNetworkManagerOnTheBus) {
    NmMock bus(/*withNetworkManager=*/false);
    ASSERT_TRUE(bus.ok()) << bus.error();
    auto backend = CreateNmBackend();
    const auto start = SteadyClock::now();
    Status status = Status::Ok;
    EXPECT_EQ(backend->open(1, &status), nullptr);
    EXPECT_EQ(status, Status::ServiceUnavailable);
    EXPECT_EQ(backend->open(1, &status), nullptr);
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(2));
}

TEST(NmBackendAbsent, FollowsNetworkManagerComingAndGoing) {
    NmMock bus(/*withNetworkManager=*/false);
    ASSERT_TRUE(bus.ok()) << bus.error();
    auto backend = CreateNmBackend();
    EXPECT_EQ(backend->open(1), nullptr);
    ASSERT_TRUE(bus.startNetworkManager()) << bus.error();
    EXPECT_TRUE(Eventually([&] { return backend->open(1) != nullptr; }));
    bus.stopNetworkManager();
    EXPECT_TRUE(Eventually([&] { return backend->open(1) == nullptr; }));
}

TEST(NmBackendAbsent, NoSystemBus) {
    testing::TempDir dir;
    testing::ScopedEnv env("DBUS_SYSTEM_BUS_ADDRESS",
                           "unix:path=" + (dir / "no_bus_here").string());
    auto backend = CreateNmBackend();
    const auto start = SteadyClock::now();
    Status status = Status::Ok;
    EXPECT_EQ(backend->open(1, &status), nullptr);
    EXPECT_EQ(status, Status::ServiceUnavailable);
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace tvl::platform::wlan
