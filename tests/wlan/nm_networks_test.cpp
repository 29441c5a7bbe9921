/*
 * Feeds lists of seen access points and saved profiles to BuildAvailableNetworks and compares the
 * records it builds one by one. The comparison goes by position, so a case fixes the order of the
 * records as well as their content. The cases share one output vector, which makes each of them
 * also a check that the previous result is gone.
 */
#include "platform/wlan/nm_networks.h"

#include <gtest/gtest.h>

namespace tvl::platform::wlan {
namespace {

struct Expected {
    std::string profile;
    std::string ssid;
    std::uint32_t quality;
    // Bit 1 marks the active SSID and bit 2 a record made from a saved profile, so a profile
    // record of the active SSID has 3.
    std::uint32_t flags;
    BssType bss = BssType::Infrastructure;
};

struct Case {
    const char* label;
    std::vector<SeenAccessPoint> aps;
    std::vector<SavedProfile> profiles;
    const char* active;  // SSID of the active access point, nullptr: none
    std::vector<Expected> records;
};

TEST(BuildAvailableNetworks, Table) {
    // One byte more than the 32 an SSID may have.
    const std::string longSsid(33, 'x');
    // In the connected-bit case A is seen at 50 and 70, so both of its records show 70; the
    // profile record gets 2 + 1 = 3, the profile-less one 1, and B stays at 0.
    const Case cases[] = {
        {"nothing in the air", {}, {}, nullptr, {}},
        {"one SSID per record, strongest strength, order of first appearance",
         {{"A", 40}, {"B", 70}, {"A", 90}, {"C", 10}, {"B", 20}},
         {},
         nullptr,
         {{"", "A", 90, 0}, {"", "B", 70, 0}, {"", "C", 10, 0}}},
        {"a saved profile: its record first, then the profile-less one",
         {{"A", 50}, {"B", 60}},
         {{"Office", "B"}, {"Unseen", "Z"}},
         nullptr,
         {{"", "A", 50, 0}, {"Office", "B", 60, 2}, {"", "B", 60, 0}}},
        {"two profiles of one SSID, in profile order",
         {{"B", 60}},
         {{"First", "B"}, {"Second", "B"}},
         nullptr,
         {{"First", "B", 60, 2}, {"Second", "B", 60, 2}, {"", "B", 60, 0}}},
        {"connected bit on every record of the active SSID",
         {{"A", 50}, {"B", 60}, {"A", 70}},
         {{"Mine", "A"}},
         "A",
         {{"Mine", "A", 70, 3}, {"", "A", 70, 1}, {"", "B", 60, 0}}},
        {"hidden and over-long SSIDs are left out; strength capped at 100",
         {{"", 90}, {longSsid, 80}, {"A", 120}},
         {},
         nullptr,
         {{"", "A", 100, 0}}},
        {"ad hoc when the strongest access point is",
         {{"Mesh", 30, false}, {"Mesh", 60, true}, {"Cell", 20, true}},
         {},
         nullptr,
         {{"", "Mesh", 60, 0, BssType::Independent}, {"", "Cell", 20, 0, BssType::Independent}}},
        {"raw bytes compared as bytes",
         {{std::string("\xff\x00T", 3), 10}, {std::string("\xff", 1), 20}},
         {},
         nullptr,
         {{"", std::string("\xff\x00T", 3), 10, 0}, {"", "\xff", 20, 0}}},
    };
    std::vector<AvailableNetwork> out(5);  // stale content must go
    for (const Case& c : cases) {
        const std::string active = c.active ? c.active : "";
        // Null means that no access point is active, so the empty string made above for such a
        // case is not passed on.
        BuildAvailableNetworks(c.aps, c.profiles, c.active ? &active : nullptr, out);
        // Must be fatal: the loop below indexes the expected records by the size of the result.
        ASSERT_EQ(out.size(), c.records.size()) << c.label;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].profileName, c.records[i].profile) << c.label << " #" << i;
            EXPECT_EQ(out[i].ssid.view(), c.records[i].ssid) << c.label << " #" << i;
            EXPECT_EQ(out[i].signalQuality, c.records[i].quality) << c.label << " #" << i;
            EXPECT_EQ(out[i].flags, c.records[i].flags) << c.label << " #" << i;
            EXPECT_EQ(out[i].bssType, c.records[i].bss) << c.label << " #" << i;
        }
    }
}

}  // namespace
}  // namespace tvl::platform::wlan
