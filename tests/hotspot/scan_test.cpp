#include "client/hotspot/scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/wlan/radio_file.h"
#include "tests/wlan/radio_test_support.h"

namespace tvl::hotspot {
namespace {

namespace wlan = platform::wlan;
using platform::testing::ReadText;
using platform::testing::ReplaceText;
using platform::testing::TempDir;

// Rows are compared byte for byte, so the runs of blanks between the cells are part of the
// expected result.
const std::string kSpaces32(32, ' ');
const std::string kSpaces28(28, ' ');
// An available row has tabs in three of the places where a connected row has 32 spaces; the gap
// before the signal cell is 32 spaces in both.
const std::string kTabs8(8, '\t');

// The rows written out in full, independently of the code under test.
std::string ConnectedRow(const std::string& ssid, int level) {
    // The SSID goes in twice, as title and as cell text, and is not escaped here, so callers pass
    // it as it should appear in the markup. This row has no id, because disconnecting needs no row
    // number.
    return "<tr title=\"" + ssid + "\">" + kSpaces32 + "<td class=\"one\"><p>&nbsp;" + ssid +
           "</p></td>" + kSpaces32 +
           "<td class=\"two\"><img class=\"hide\" src=\"images/suo.png\"></td>" + kSpaces32 +
           "<td class=\"two three\"><img src=\"images/wifilogo" + std::to_string(level) +
           ".png\"></td>" + kSpaces32 +
           "<td class=\"two2\"><div class=\"close mydiv\"><p>断开</p></div></td>" + kSpaces28 +
           "</tr>";
}

std::string AvailableRow(const std::string& ssid, int level, int index) {
    // The id on the button is the index that ConnectNetwork takes, which is why this row needs a
    // number and the connected one does not.
    return "<tr title=\"" + ssid + "\">" + kTabs8 + "<td class=\"one\"><p>&nbsp;" + ssid +
           "</p></td>" + kTabs8 +
           "<td class=\"two\"><img class=\"hide\" src=\"images/suo.png\"></td>" + kSpaces32 +
           "<td class=\"two three\"><img src=\"images/wifilogo" + std::to_string(level) +
           ".png\"></td>" + kTabs8 + "<td class=\"two2\"><div id='" + std::to_string(index) +
           "' class=\"open mydiv\"><p>连接</p></div></td>" + kSpaces28 + "</tr>";
}

struct Row {
    std::string ssid;  // as it appears in the markup (escaped)
    int level;
};

// Rows are numbered from 0 without gaps, so an expected table also states that ids follow the
// listed networks and not the radio's records. In the first scan case TAVRIN_01 is the third
// record but gets id 1. With no rows the bare table element remains.
std::string Table(const std::vector<Row>& rows) {
    std::string html = "<table id=\"wifitable\">";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        html += AvailableRow(rows[i].ssid, rows[i].level, static_cast<int>(i));
    }
    return html + "</table>";
}

// The filter looks for "tavrin" anywhere in the name, ignoring the case of A to Z. "Travin" fails
// because two letters are swapped, "t avrin" because a space breaks the word.
TEST(IsServiceNetwork, NameTest) {
    const struct {
        const char* ssid;
        bool service;
    } cases[] = {
        {"Tavrin-Free", true},
        {"TAVRIN_01", true},
        {"my-tavrin", true},
        {"tavrin", true},
        {"xTaVrInx", true},
        {"Travin", false},
        {"tavri", false},
        {"t avrin", false},
        {"", false},
        // Only A-Z fold: a dotted capital I (UTF-8) is not an "i".
        {"TAVR\xC4\xB0N", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsServiceNetwork(c.ssid), c.service) << c.ssid;
    }
}

// The level is the quality divided by 25 and rounded up: 25 gives 1, 26 gives 2, 100 gives 4. Only
// a quality of 0 gives level 0, so the weakest signal still shows one step.
TEST(SignalLevel, QuarterSteps) {
    const std::pair<std::uint32_t, int> cases[] = {{0, 0},  {1, 1},  {25, 1}, {26, 2}, {50, 2},
                                                   {51, 3}, {75, 3}, {76, 4}, {100, 4}};
    for (const auto& [quality, level] : cases) {
        EXPECT_EQ(SignalLevel(quality), level) << quality;
    }
}

// Input is taken as plain text, not as markup, so "&amp;" is escaped once more. The apostrophe
// stays as it is; the rows put SSIDs in double-quoted attributes or in cell text, where it does no
// harm.
TEST(AppendHtmlEscaped, EntitiesForMarkupCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<tavrin>", "&lt;tavrin&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's"},
        {"&amp;", "&amp;amp;"},
        {"免费", "免费"},
    };
    for (const auto& [in, out] : cases) {
        // Starts with a character already present, to show that the function appends and does not
        // replace.
        std::string s = "x";
        AppendHtmlEscaped(s, in);
        EXPECT_EQ(s, std::string("x") + out) << in;
    }
}

TEST(Rows, ExactTemplates) {
    std::string connected;
    AppendConnectedRow(connected, "Tavrin-Free", 3);
    EXPECT_EQ(connected, ConnectedRow("Tavrin-Free", 3));
    std::string available;
    // Level 0 and a two-digit index cover the lowest icon number and an id longer than one digit.
    AppendAvailableRow(available, "TAVRIN_01", 0, 12);
    EXPECT_EQ(available, AvailableRow("TAVRIN_01", 0, 12));
}

// A scan over a small radio file.
struct ScanCase {
    const char* label;
    const char* networks;  // the "networks" array of the radio file
    // Expected rows in order, with SSIDs escaped for the markup, while the list at the end of this
    // struct holds the same names raw.
    std::vector<Row> table;
    const char* connectedRow;  // SSID of the connected row (escaped), nullptr: not connected
    int connectedLevel;
    std::vector<std::string> listed;  // raw SSIDs of listedNetworks
};

class ScanOverRadioFile : public ::testing::Test {
protected:
    void writeRadio(const std::string& networks, bool adapter = true) {
        // Replaces the whole file. The backend keeps only its path from the start, so the next
        // scan has to read the new contents.
        ReplaceText(path_, std::string("{\"adapter\": ") + (adapter ? "true" : "false") +
                               ", \"mac\": \"00:11:22:33:44:55\", \"networks\": " + networks + "}");
    }

    // The order of these members matters: each is built from the one before it, and they are
    // destroyed in reverse, so the context goes before its backend and the backend before the
    // directory.
    TempDir dir_;
    std::filesystem::path path_ = dir_ / "radio.json";
    std::unique_ptr<wlan::Backend> backend_ = wlan::CreateBackend("sim:" + path_.string());
    WlanContext ctx_{*backend_};
};

TEST_F(ScanOverRadioFile, Table) {
    // In flags, 1 marks the connected record and 2 one with a stored profile, so 3 is both.
    // Records are taken in order, which decides the fourth and fifth cases: a connected record
    // that comes first hides a later plain record of the same SSID, but one that comes last finds
    // the plain record already listed. The comparison ignores case, so "TAVRIN-a" hides
    // "tavrin-A".
    const ScanCase cases[] = {
        {"only service networks, in order",
         R"([{"ssid": "Tavrin-Free", "quality": 80}, {"ssid": "Travin", "quality": 90},
             {"ssid": "TAVRIN_01", "quality": 40}, {"ssid": "Home", "quality": 70},
             {"ssid": "my-tavrin", "quality": 10}])",
         {{"Tavrin-Free", 4}, {"TAVRIN_01", 2}, {"my-tavrin", 1}},
         nullptr,
         0,
         {"Tavrin-Free", "TAVRIN_01", "my-tavrin"}},
        {"signal levels",
         R"([{"ssid": "tavrin-0", "quality": 0}, {"ssid": "tavrin-25", "quality": 25},
             {"ssid": "tavrin-26", "quality": 26}, {"ssid": "tavrin-100", "quality": 100}])",
         {{"tavrin-0", 0}, {"tavrin-25", 1}, {"tavrin-26", 2}, {"tavrin-100", 4}},
         nullptr,
         0,
         {"tavrin-0", "tavrin-25", "tavrin-26", "tavrin-100"}},
        {"a stored profile's entry is skipped, the profile-less one listed once",
         R"([{"ssid": "Tavrin-A", "quality": 60, "flags": 2},
             {"ssid": "Tavrin-A", "quality": 60, "flags": 0}])",
         {{"Tavrin-A", 3}},
         nullptr,
         0,
         {"Tavrin-A"}},
        {"connected first: connected section only, not in the table",
         R"([{"ssid": "Tavrin-A", "quality": 70, "flags": 1},
             {"ssid": "Tavrin-A", "quality": 70, "flags": 0},
             {"ssid": "Tavrin-B", "quality": 30, "flags": 0}])",
         {{"Tavrin-B", 2}},
         "Tavrin-A",
         3,
         {"Tavrin-B"}},
        {"connected entry after the profile-less one: shown in both",
         R"([{"ssid": "Tavrin-A", "quality": 70, "flags": 0},
             {"ssid": "Tavrin-A", "quality": 70, "flags": 1}])",
         {{"Tavrin-A", 3}},
         "Tavrin-A",
         3,
         {"Tavrin-A"}},
        {"the remembered SSID hides other spellings of it",
         R"([{"ssid": "TAVRIN-a", "quality": 100, "flags": 3},
             {"ssid": "tavrin-A", "quality": 20, "flags": 0}])",
         {},
         "TAVRIN-a",
         4,
         {}},
        {"a connected network that is not the service's: nothing connected",
         R"([{"ssid": "Home", "quality": 90, "flags": 1},
             {"ssid": "Tavrin-A", "quality": 50, "flags": 0}])",
         {{"Tavrin-A", 2}},
         nullptr,
         0,
         {"Tavrin-A"}},
        {"two connected service records: the first one counts, neither is listed",
         R"([{"ssid": "Tavrin-1", "quality": 10, "flags": 1},
             {"ssid": "Tavrin-2", "quality": 90, "flags": 1}])",
         {},
         "Tavrin-1",
         1,
         {}},
        {"SSIDs are inserted as text",
         R"([{"ssid": "tavrin<b>&\"x\"", "quality": 55, "flags": 0},
             {"ssid": "Tavrin-免费", "quality": 55, "flags": 1}])",
         {{"tavrin&lt;b&gt;&amp;&quot;x&quot;", 3}},
         "Tavrin-免费",
         3,
         {"tavrin<b>&\"x\""}},
        {"no networks in range", "[]", {}, nullptr, 0, {}},
    };
    // All cases share ctx_, so a scan must replace the list and not add to it. What an earlier
    // scan remembered must not hide rows either: Tavrin-A is connected in the fourth case and has
    // to be listed in the fifth.
    for (const auto& c : cases) {
        writeRadio(c.networks);
        std::string table, connectedRow;
        // Starts as true so that a scan without a connected network has to write false.
        bool connected = true;
        ScanNetworks(ctx_, table, connectedRow, connected);
        EXPECT_EQ(table, Table(c.table)) << c.label;
        EXPECT_EQ(connected, c.connectedRow != nullptr) << c.label;
        // Without a connected network the string is expected empty because it started empty; the
        // scan leaves it alone, as the "unchanged" rows in FailuresOfTheService show.
        EXPECT_EQ(connectedRow,
                  c.connectedRow ? ConnectedRow(c.connectedRow, c.connectedLevel) : "")
            << c.label;
        std::vector<std::string> listed;
        for (const auto& n : ctx_.listedNetworks)
            listed.emplace_back(n.ssid.view());
        EXPECT_EQ(listed, c.listed) << c.label;
    }
}

TEST_F(ScanOverRadioFile, NoAdapterLeavesEverythingAsItWas) {
    writeRadio(R"([{"ssid": "Tavrin-A", "quality": 50}])");
    std::string table, row;
    bool connected = false;
    ScanNetworks(ctx_, table, row, connected);
    // Makes sure there is a row to keep, or the size checks in the loop would mean little.
    ASSERT_EQ(ctx_.listedNetworks.size(), 1u);

    // Three ways to have no adapter: the file is gone, it is not JSON, or it says so itself.
    const char* const files[] = {nullptr, "{not json", R"({"adapter": false, "networks": []})"};
    for (const char* text : files) {
        if (text) {
            ReplaceText(path_, text);
        } else {
            std::filesystem::remove(path_);
        }
        std::string tableOut = "unchanged", rowOut = "unchanged";
        // The one output that still changes: with no adapter the state is known to be not
        // connected, while both texts keep their values.
        bool connectedOut = true;
        ScanNetworks(ctx_, tableOut, rowOut, connectedOut);
        EXPECT_EQ(tableOut, "unchanged") << (text ? text : "missing");
        EXPECT_EQ(rowOut, "unchanged") << (text ? text : "missing");
        EXPECT_FALSE(connectedOut) << (text ? text : "missing");
        EXPECT_EQ(ctx_.listedNetworks.size(), 1u) << "rows on screen keep their ids";
        ConnectNetwork(0, ctx_);  // nothing to connect with; must not fail loudly
        DisconnectNetwork(ctx_);
    }
}

TEST_F(ScanOverRadioFile, ConnectedNetworkIsKeptUntilAnotherIsFound) {
    writeRadio(R"([{"ssid": "Tavrin-A", "quality": 50, "flags": 1}])");
    std::string table, row;
    bool connected = false;
    ScanNetworks(ctx_, table, row, connected);
    ASSERT_TRUE(connected);
    EXPECT_EQ(ctx_.connectedNetwork.ssid.view(), "Tavrin-A");

    // The same network, no longer connected. The flag output describes this scan, while
    // ctx_.connectedNetwork keeps the last connected network seen.
    writeRadio(R"([{"ssid": "Tavrin-A", "quality": 50}])");
    ScanNetworks(ctx_, table, row, connected);
    EXPECT_FALSE(connected);
    EXPECT_EQ(ctx_.connectedNetwork.ssid.view(), "Tavrin-A");

    writeRadio(R"([{"ssid": "Tavrin-B", "quality": 50, "flags": 1}])");
    ScanNetworks(ctx_, table, row, connected);
    EXPECT_EQ(ctx_.connectedNetwork.ssid.view(), "Tavrin-B");

    ctx_.clear();
    EXPECT_EQ(ctx_.connectedNetwork.ssid.length, 0u);
    EXPECT_TRUE(ctx_.listedNetworks.empty());
    // A capacity of 0 asks for the storage to be given back; emptying the vector alone would keep
    // it.
    EXPECT_EQ(ctx_.listedNetworks.capacity(), 0u);
}

TEST_F(ScanOverRadioFile, ConnectDropsTheCurrentNetworkAndJoinsTheRow) {
    // Tavrin-A is connected and the first Tavrin-B record has a stored profile, so neither is
    // listed. Row 0 is the plain Tavrin-B record and row 1 is Tavrin-C.
    writeRadio(R"([{"ssid": "Tavrin-A", "quality": 80, "flags": 1},
                   {"ssid": "Tavrin-B", "quality": 40, "flags": 2},
                   {"ssid": "Tavrin-B", "quality": 40, "flags": 0},
                   {"ssid": "Tavrin-C", "quality": 10, "flags": 0}])");
    std::string table, row;
    bool connected = false;
    ScanNetworks(ctx_, table, row, connected);
    ASSERT_EQ(ctx_.listedNetworks.size(), 2u);  // Tavrin-B, Tavrin-C

    ConnectNetwork(0, ctx_);
    auto env = wlan::ReadRadioFile(path_);
    ASSERT_TRUE(env);
    std::vector<std::uint32_t> flags;
    for (const auto& n : env->networks)
        flags.push_back(n.flags);
    // In file order: Tavrin-A goes from 1 to 0, the profile record of Tavrin-B keeps its 2, its
    // plain record goes from 0 to 1 and Tavrin-C stays at 0.
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{0, 2, 1, 0}));

    std::string table2, row2;
    ScanNetworks(ctx_, table2, row2, connected);
    EXPECT_TRUE(connected);
    EXPECT_EQ(row2, ConnectedRow("Tavrin-B", 2));
    // Tavrin-A is an ordinary network again and returns as row 0, with quality 80 shown as level
    // 4. Tavrin-C moves from id 1 in the old list to id 1 behind it, and the connected Tavrin-B is
    // left out.
    EXPECT_EQ(table2, Table({{"Tavrin-A", 4}, {"Tavrin-C", 1}}));

    DisconnectNetwork(ctx_);
    env = wlan::ReadRadioFile(path_);
    ASSERT_TRUE(env);
    // Only the connected bit is tested, because a record with a stored profile may keep its other
    // bit.
    for (const auto& n : env->networks)
        EXPECT_EQ(n.flags & wlan::kNetworkConnected, 0u);
}

TEST_F(ScanOverRadioFile, OutOfRangeConnectDoesNothing) {
    writeRadio(R"([{"ssid": "Tavrin-A", "quality": 80, "flags": 1},
                   {"ssid": "Tavrin-B", "quality": 40}, {"ssid": "Tavrin-C", "quality": 10}])");
    std::string table, row;
    bool connected = false;
    ScanNetworks(ctx_, table, row, connected);
    ASSERT_EQ(ctx_.listedNetworks.size(), 2u);
    const std::string before = ReadText(path_);
    // Two networks are listed, so 2 is the first index past the end.
    for (int index : {2, 3, -1, -1000}) {
        ConnectNetwork(index, ctx_);
        // The unchanged file also shows that Tavrin-A is still connected: the index has to be
        // checked before the current network is dropped.
        EXPECT_EQ(ReadText(path_), before) << index;
    }
}

// A scripted service, for what a radio file cannot express: failures of single calls and SSIDs
// that are not text.
class FakeBackend final : public wlan::Backend {
public:
    bool openFails = false;
    wlan::Status enumStatus = wlan::Status::Ok;
    std::vector<wlan::InterfaceInfo> interfaces{{"if0", "first", ""}, {"if1", "second", ""}};
    wlan::Status listStatus = wlan::Status::Ok;
    std::vector<wlan::AvailableNetwork> networks;
    std::vector<std::string> calls;  // what reached the service, in order
    wlan::ConnectionParams lastConnect;
    // Raised and lowered by the handles themselves; it must be back at 0 after a call, also when
    // that call failed.
    int openHandles = 0;

    std::unique_ptr<wlan::ClientHandle> open(std::uint32_t version, wlan::Status* status) override {
        calls.push_back("open " + std::to_string(version));
        if (openFails) {
            if (status)
                *status = wlan::Status::ServiceUnavailable;
            return nullptr;
        }
        return std::make_unique<Handle>(*this);
    }

private:
    class Handle final : public wlan::ClientHandle {
    public:
        explicit Handle(FakeBackend& b) : b_(b) { ++b_.openHandles; }
        ~Handle() override {
            --b_.openHandles;
            b_.calls.push_back("close");
        }
        std::uint32_t negotiatedVersion() const override { return 1; }
        wlan::Status enumInterfaces(std::vector<wlan::InterfaceInfo>& out) override {
            b_.calls.push_back("enum");
            out = b_.interfaces;
            return b_.enumStatus;
        }
        wlan::Status getAvailableNetworks(const std::string& id, std::uint32_t flags,
                                          std::vector<wlan::AvailableNetwork>& out) override {
            b_.calls.push_back("list " + id + " " + std::to_string(flags));
            out = b_.networks;
            return b_.listStatus;
        }
        wlan::Status connect(const std::string& id, const wlan::ConnectionParams& p) override {
            b_.calls.push_back("connect " + id);
            b_.lastConnect = p;
            return wlan::Status::Ok;
        }
        wlan::Status disconnect(const std::string& id) override {
            b_.calls.push_back("disconnect " + id);
            return wlan::Status::Ok;
        }

    private:
        FakeBackend& b_;
    };
};

wlan::AvailableNetwork Record(std::string_view ssid, std::uint32_t quality, std::uint32_t flags,
                              wlan::BssType bss = wlan::BssType::Infrastructure) {
    wlan::AvailableNetwork n;
    n.ssid.assign(ssid);
    n.signalQuality = quality;
    n.flags = flags;
    n.bssType = bss;
    return n;
}

using Calls = std::vector<std::string>;

TEST(ScanWithFakeService, UsesTheFirstInterfaceAndClosesTheHandle) {
    FakeBackend fake;
    fake.networks = {Record("Tavrin-1", 50, 0)};
    WlanContext ctx(fake);
    std::string table, row;
    bool connected = true;
    ScanNetworks(ctx, table, row, connected);
    // The second interface is not queried, and the handle is closed after the list has been
    // fetched.
    EXPECT_EQ(fake.calls, (Calls{"open 1", "enum", "list if0 2", "close"}));
    EXPECT_EQ(fake.openHandles, 0);
    EXPECT_EQ(table, Table({{"Tavrin-1", 2}}));
    EXPECT_FALSE(connected);
}

TEST(ScanWithFakeService, FailuresOfTheService) {
    struct Case {
        const char* label;
        bool openFails;
        wlan::Status enumStatus;
        bool noInterface;
        wlan::Status listStatus;
        const char* table;  // expected table output; "unchanged" when nothing is produced
        std::size_t listedAfter;
    };
    const Case cases[] = {
        {"no service", true, wlan::Status::Ok, false, wlan::Status::Ok, "unchanged", 1},
        {"enumeration fails", false, wlan::Status::Failed, false, wlan::Status::Ok, "unchanged", 1},
        {"no interface", false, wlan::Status::Ok, true, wlan::Status::Ok, "unchanged", 1},
        {"network query fails", false, wlan::Status::Ok, false, wlan::Status::Failed,
         "<table id=\"wifitable\"></table>", 1},
        {"everything answers", false, wlan::Status::Ok, false, wlan::Status::Ok,
         "<table id=\"wifitable\"></table>", 0},
    };
    for (const auto& c : cases) {
        FakeBackend fake;
        fake.openFails = c.openFails;
        fake.enumStatus = c.enumStatus;
        if (c.noInterface)
            fake.interfaces.clear();
        fake.listStatus = c.listStatus;
        fake.networks = {Record("Home", 50, 1)};
        WlanContext ctx(fake);
        ctx.listedNetworks = {Record("Tavrin-old", 50, 0)};
        std::string table = "unchanged", row = "unchanged";
        bool connected = true;
        ScanNetworks(ctx, table, row, connected);
        EXPECT_EQ(table, c.table) << c.label;
        EXPECT_EQ(row, "unchanged") << c.label;
        EXPECT_FALSE(connected) << c.label;
        EXPECT_EQ(ctx.listedNetworks.size(), c.listedAfter) << c.label;
        EXPECT_EQ(fake.openHandles, 0) << c.label;
    }
}

TEST(ScanWithFakeService, SsidBytesThatAreNotText) {
    FakeBackend fake;
    // The lengths are given because a plain C string would end at the first NUL: 6 + 1 + 6 bytes
    // make 13. In the third record, leaving out the NUL would spell "Tavrin" and match, so the
    // text must end there.
    fake.networks = {
        Record(std::string_view("Tavrin\0hidden", 13), 50, 0),    // the text ends at the NUL
        Record(std::string_view("tavrin-\xFF\xFE!", 10), 50, 0),  // not UTF-8: dropped
        Record(std::string_view("Tav\0rin", 7), 50, 0),           // "Tav": not the service's
        Record("tavrin-\xE5\x85\x8D", 50, 0),                     // valid UTF-8 passes
    };
    WlanContext ctx(fake);
    std::string table, row;
    bool connected = false;
    ScanNetworks(ctx, table, row, connected);
    // The two bytes that are not UTF-8 vanish and the text around them stays, so "tavrin-!" is
    // left.
    EXPECT_EQ(table, Table({{"Tavrin", 2}, {"tavrin-!", 2}, {"tavrin-\xE5\x85\x8D", 2}}));
    ASSERT_EQ(ctx.listedNetworks.size(), 3u);
    EXPECT_EQ(ctx.listedNetworks[0].ssid.length, 13u) << "the record is kept whole";
}

// On a GBK system the SSID bytes are GBK text; the markup gets them as UTF-8.
TEST(ScanWithFakeService, SsidsAreConvertedFromTheAnsiCodePage) {
    // A destructor puts the setting back however the test is left, so it does not carry over into
    // other tests.
    struct RestoreCodeset {
        ~RestoreCodeset() { platform::SetAnsiCodeset(""); }
    } restore;
    platform::SetAnsiCodeset("GBK");
    FakeBackend fake;
    fake.networks = {Record("Tavrin-\xC3\xE2\xB7\xD1", 80, 1),    // "免费" in GBK
                     Record("TAVRIN-\xB4\xF3\xCC\xC3&", 30, 0)};  // "大堂&"
    WlanContext ctx(fake);
    std::string table, row;
    bool connected = false;
    ScanNetworks(ctx, table, row, connected);
    EXPECT_TRUE(connected);
    EXPECT_EQ(row, ConnectedRow("Tavrin-免费", 4));
    // The last character shows that the name is both converted to UTF-8 and escaped for the
    // markup.
    EXPECT_EQ(table, Table({{"TAVRIN-大堂&amp;", 2}}));
}

TEST(ConnectWithFakeService, DisconnectsThenConnectsByDiscovery) {
    FakeBackend fake;
    WlanContext ctx(fake);
    ctx.listedNetworks = {Record("Tavrin-1", 50, 0),
                          Record("Tavrin-2", 50, 0, wlan::BssType::Independent)};
    ConnectNetwork(1, ctx);
    EXPECT_EQ(fake.calls, (Calls{"open 1", "enum", "disconnect if0", "connect if0", "close"}));
    EXPECT_EQ(fake.lastConnect.mode, wlan::ConnectionMode::DiscoveryUnsecure);
    EXPECT_EQ(fake.lastConnect.profileName, "");
    EXPECT_EQ(fake.lastConnect.ssid.view(), "Tavrin-2");
    EXPECT_EQ(fake.lastConnect.bssType, wlan::BssType::Independent);
    EXPECT_EQ(fake.lastConnect.flags, 0u);

    fake.calls.clear();
    ConnectNetwork(2, ctx);
    ConnectNetwork(-1, ctx);
    EXPECT_TRUE(fake.calls.empty()) << "out of range: the service is not even opened";

    fake.interfaces.clear();
    ConnectNetwork(0, ctx);
    DisconnectNetwork(ctx);
    EXPECT_EQ(fake.calls, (Calls{"open 1", "enum", "close", "open 1", "enum", "close"}));

    fake.calls.clear();
    fake.interfaces = {{"if7", "", ""}};
    DisconnectNetwork(ctx);
    EXPECT_EQ(fake.calls, (Calls{"open 1", "enum", "disconnect if7", "close"}));
    EXPECT_EQ(fake.openHandles, 0);
}

}  // namespace
}  // namespace tvl::hotspot
