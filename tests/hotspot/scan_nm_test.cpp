// The hotspot scan over the `nm` back end (NetworkManager mock on a private bus) gives the rows
// it gives over a sim radio file holding the records NetworkManager's view maps to: one table for
// both back ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/hotspot/scan.h"
#include "platform/wlan/backends.h"
#include "platform/wlan/radio_file.h"
#include "tests/support/temp_dir.h"
#include "tests/wlan/nm_mock.h"

namespace tvl::hotspot {
namespace {

namespace wlan = platform::wlan;
using platform::testing::Eventually;
using platform::testing::NmMock;
using platform::testing::TempDir;

struct Ap {
    std::string ssid;
    std::uint8_t strength;
    bool secured = false;
};

struct Case {
    const char* label;
    std::vector<Ap> aps;
    std::vector<std::pair<std::string, std::string>> profiles;  // name, SSID
    int activeAp;                                               // index into aps, -1: none
    std::vector<wlan::RadioNetwork> records;                    // the list both back ends give
    std::vector<std::string> listed;                            // SSIDs offered for connection
    bool connected;
};

struct Scan {
    std::string table, connectedRow;
    bool connected = false;
    std::vector<std::string> listed;
};

Scan ScanOnce(WlanContext& ctx) {
    Scan scan;
    ScanNetworks(ctx, scan.table, scan.connectedRow, scan.connected);
    for (const auto& n : ctx.listedNetworks)
        scan.listed.emplace_back(n.ssid.view());
    return scan;
}

std::vector<wlan::RadioNetwork> Records(wlan::Backend& backend) {
    std::vector<wlan::RadioNetwork> out;
    auto handle = backend.open(kWlanClientVersion);
    std::vector<wlan::AvailableNetwork> list;
    if (!handle || handle->getAvailableNetworks("wlan0", 2, list) != wlan::Status::Ok)
        return out;
    for (const auto& n : list)
        out.push_back({std::string(n.ssid.view()), n.signalQuality, n.flags});
    return out;
}

class ScanOverNm : public platform::testing::NmMockTest {
protected:
    void SetUp() override {
        NmMockTest::SetUp();
        device_ = mock_->addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
    }
    std::string device_;
};

TEST_F(ScanOverNm, SameRowsAsAnEqualRadioFile) {
    const Case cases[] = {
        {"service networks merged; other networks not offered",
         {{"Tavrin-Free", 40}, {"Cafe", 70}, {"Tavrin-Free", 90}, {"TAVRIN_01", 20}},
         {},
         -1,
         {{"Tavrin-Free", 90, 0}, {"Cafe", 70, 0}, {"TAVRIN_01", 20, 0}},
         {"Tavrin-Free", "TAVRIN_01"},
         false},
        {"a saved profile's record is skipped, the network offered once",
         {{"Tavrin-A", 60}},
         {{"Tavrin-A", "Tavrin-A"}},
         -1,
         {{"Tavrin-A", 60, 2}, {"Tavrin-A", 60, 0}},
         {"Tavrin-A"},
         false},
        {"the active access point's network is the connected row",
         {{"Tavrin-A", 70}, {"Tavrin-B", 30}},
         {},
         0,
         {{"Tavrin-A", 70, 1}, {"Tavrin-B", 30, 0}},
         {"Tavrin-B"},
         true},
        {"connected through a saved profile",
         {{"Tavrin-A", 70, true}},
         {{"mine", "Tavrin-A"}},
         0,
         {{"Tavrin-A", 70, 3}, {"Tavrin-A", 70, 1}},
         {},
         true},
        {"SSIDs are inserted as text",
         {{"tavrin<b>&\"x\"", 55}, {"Tavrin-免费", 80}},
         {},
         -1,
         {{"tavrin<b>&\"x\"", 55, 0}, {"Tavrin-免费", 80, 0}},
         {"tavrin<b>&\"x\"", "Tavrin-免费"},
         false},
        {"nothing in the air", {}, {}, -1, {}, {}, false},
    };
    TempDir dir;
    const auto radio = dir / "radio.json";
    auto sim = wlan::CreateBackend("sim:" + radio.string());
    for (const Case& c : cases) {
        mock_->reset();
        device_ = mock_->addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
        std::vector<std::string> paths;
        for (const Ap& ap : c.aps) {
            paths.push_back(mock_->addNetwork(device_, "ap" + std::to_string(paths.size()), ap.ssid,
                                              ap.strength, ap.secured));
        }
        for (const auto& [name, ssid] : c.profiles)
            mock_->addSavedProfile(name, ssid, true);
        if (c.activeAp >= 0)
            mock_->connectDevice(device_, paths[static_cast<std::size_t>(c.activeAp)]);
        auto nm = wlan::CreateNmBackend();
        ASSERT_TRUE(Eventually([&] { return Records(*nm) == c.records; })) << c.label;
        ASSERT_TRUE(wlan::WriteRadioFile(radio, {true, "AA:BB:CC:00:11:22", c.records}));

        WlanContext overNm(*nm);
        WlanContext overSim(*sim);
        const Scan fromNm = ScanOnce(overNm);
        const Scan fromSim = ScanOnce(overSim);
        EXPECT_EQ(fromNm.table, fromSim.table) << c.label;
        EXPECT_EQ(fromNm.connectedRow, fromSim.connectedRow) << c.label;
        EXPECT_EQ(fromNm.connected, c.connected) << c.label;
        EXPECT_EQ(fromSim.connected, c.connected) << c.label;
        EXPECT_EQ(fromNm.listed, c.listed) << c.label;
        EXPECT_EQ(fromSim.listed, c.listed) << c.label;
    }
}

TEST_F(ScanOverNm, ConnectThenScanShowsItConnectedAndLeavesNoProfile) {
    mock_->addNetwork(device_, "free", "Tavrin-Free", 80);
    mock_->addNetwork(device_, "locked", "Tavrin-Locked", 60, true);
    auto nm = wlan::CreateNmBackend();
    WlanContext ctx(*nm);
    const std::vector<std::string> both = {"Tavrin-Free", "Tavrin-Locked"};
    ASSERT_TRUE(Eventually([&] { return ScanOnce(ctx).listed == both; }));

    ConnectNetwork(0, ctx);
    EXPECT_EQ(mock_->lastPersist(), "volatile");
    Scan scan;
    EXPECT_TRUE(Eventually([&] {
        scan = ScanOnce(ctx);
        return scan.connected;
    }));
    EXPECT_NE(scan.connectedRow.find("Tavrin-Free"), std::string::npos);
    EXPECT_EQ(scan.listed, std::vector<std::string>{"Tavrin-Locked"});
    for (const auto& c : mock_->savedConnections())
        EXPECT_TRUE(c.unsaved) << c.id << " must not be stored";

    DisconnectNetwork(ctx);
    EXPECT_TRUE(Eventually([&] {
        scan = ScanOnce(ctx);
        return !scan.connected && scan.listed == both;
    }));
    EXPECT_TRUE(mock_->savedConnections().empty()) << "the volatile connection went with it";

    // The secured network has no profile: nothing is joined and nothing is stored.
    ConnectNetwork(1, ctx);
    EXPECT_FALSE(ScanOnce(ctx).connected);
    EXPECT_TRUE(mock_->savedConnections().empty());
}

}  // namespace
}  // namespace tvl::hotspot
