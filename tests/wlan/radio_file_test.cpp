/*
 * Checks the radio file from its text up to edits on disk: parsing and formatting, then reading
 * and replacing the file, then moving the connected bit in it. Malformed input has to come back as
 * an empty result and a failed write or edit has to leave what was there. Tests on disk work in a
 * temporary folder of their own and use the inode number of the file to tell a replacement from an
 * untouched file. The edits are judged by reading the file back, so they rest on the reader and
 * writer tested before them.
 */
#include "platform/wlan/radio_file.h"

#include <gtest/gtest.h>

#include <string>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/wlan/radio_test_support.h"

namespace tvl::platform::wlan {
namespace {

using testing::InodeOf;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

TEST(ParseRadioEnvironment, ReadsTheSharedExample) {
    const auto env = ParseRadioEnvironment(R"({ "adapter": true,
        "mac": "00:11:22:33:44:55",
        "networks": [ { "ssid": "Tavrin-Free", "quality": 80, "flags": 0 },
                      { "ssid": "CoffeeShop", "quality": 40, "flags": 2 } ] })");
    ASSERT_TRUE(env);
    const RadioEnvironment expected{
        true, "00:11:22:33:44:55", {{"Tavrin-Free", 80, 0}, {"CoffeeShop", 40, 2}}};
    EXPECT_EQ(*env, expected);
}

// An empty object is valid and equals a default environment. Within a record only the SSID is
// required; quality and flags fall back to 0.
TEST(ParseRadioEnvironment, MissingMembersTakeDefaults) {
    const auto empty = ParseRadioEnvironment("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, RadioEnvironment{});

    const auto bare = ParseRadioEnvironment(R"({"adapter":true,"networks":[{"ssid":"x"}]})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (RadioEnvironment{true, "", {{"x", 0, 0}}}));
}

struct MalformedCase {
    const char* label;
    const char* text;
};

TEST(ParseRadioEnvironment, RejectsMalformedText) {
    // One bad member refuses the whole text; no case yields the part before the error. Numbers out
    // of range are refused too, not clamped or rounded: 101, -1 and 2.5 are all errors for a
    // quality.
    const MalformedCase cases[] = {
        {"empty", ""},
        {"not JSON", "adapter = true"},
        {"truncated", R"({"adapter": true, "networks": [{"ssid": "a")"},
        {"array root", "[]"},
        {"trailing text", R"({"adapter": true} x)"},
        {"adapter is text", R"({"adapter": "true"})"},
        {"mac is number", R"({"adapter": true, "mac": 5})"},
        {"networks is object", R"({"adapter": true, "networks": {}})"},
        {"record is text", R"({"adapter": true, "networks": ["Tavrin"]})"},
        {"ssid missing", R"({"adapter": true, "networks": [{"quality": 5}]})"},
        {"ssid is number", R"({"adapter": true, "networks": [{"ssid": 5}]})"},
        {"ssid empty", R"({"adapter": true, "networks": [{"ssid": ""}]})"},
        {"ssid of 33 bytes",
         R"({"adapter": true, "networks": [{"ssid": "123456789012345678901234567890123"}]})"},
        {"quality above 100", R"({"adapter": true, "networks": [{"ssid": "a", "quality": 101}]})"},
        {"quality negative", R"({"adapter": true, "networks": [{"ssid": "a", "quality": -1}]})"},
        {"quality fraction", R"({"adapter": true, "networks": [{"ssid": "a", "quality": 2.5}]})"},
        {"flags negative", R"({"adapter": true, "networks": [{"ssid": "a", "flags": -1}]})"},
        {"flags text", R"({"adapter": true, "networks": [{"ssid": "a", "flags": "1"}]})"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseRadioEnvironment(c.text)) << c.label;
    }
}

TEST(ParseRadioEnvironment, RejectsNestingPastTheReadersLimit) {
    // The JSON reader throws there (found by the fuzz campaign): refused, not thrown.
    const std::string deep = R"({"adapter": true, "networks": )" + std::string(1001, '[') + "}";
    EXPECT_FALSE(ParseRadioEnvironment(deep));
}

// The values just inside the bounds that the malformed cases step over: 32 bytes where 33 fail,
// and quality 100 where 101 fails. The second record has the smallest ones, and a refusal of it
// would leave the whole result empty.
TEST(ParseRadioEnvironment, AcceptsLimits) {
    const auto env = ParseRadioEnvironment(R"({"adapter": true, "networks": [
        {"ssid": "12345678901234567890123456789012", "quality": 100, "flags": 7},
        {"ssid": "a", "quality": 0, "flags": 0}]})");
    ASSERT_TRUE(env);
    EXPECT_EQ(env->networks[0].ssid.size(), 32u);
    EXPECT_EQ(env->networks[0].quality, 100u);
    EXPECT_EQ(env->networks[0].flags, 7u);
}

TEST(FormatRadioEnvironment, RoundTripsIncludingNonAsciiSsids) {
    // The second SSID holds a quotation mark, which must be escaped in JSON, and characters that
    // an XML writer would escape.
    const RadioEnvironment env{
        true, "02:00:00:00:00:01", {{"Tavrin-免费", 55, 1}, {"a\"b<c>&", 3, 2}, {"x", 0, 0}}};
    const std::string text = FormatRadioEnvironment(env);
    EXPECT_NE(text.find("Tavrin-免费"), std::string::npos) << "UTF-8 stays readable";
    const auto back = ParseRadioEnvironment(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, env);
}

TEST(ReadRadioFile, MissingOrMalformedFileReadsAsNothing) {
    TempDir dir;
    EXPECT_FALSE(ReadRadioFile(dir / "absent.json"));
    // Cut off in the middle of a literal, as a writer that does not replace the file in one step
    // could leave it.
    WriteText(dir / "bad.json", "{\"adapter\": tr");
    EXPECT_FALSE(ReadRadioFile(dir / "bad.json"));
    EXPECT_FALSE(ReadRadioFile(dir.path())) << "a folder is not a radio file";
}

TEST(WriteRadioFile, ReplacesTheFileAtomicallyAndLeavesNoTempFile) {
    TempDir dir;
    const auto path = dir / "radio.json";
    WriteText(path, "old");
    // A rename gives the path the inode of the new file, while writing in place would keep the old
    // one. Both files exist until the rename, so their numbers cannot be the same.
    const ino_t before = InodeOf(path);
    const RadioEnvironment env{true, "m", {{"Tavrin-1", 10, 0}}};
    ASSERT_TRUE(WriteRadioFile(path, env));
    EXPECT_NE(InodeOf(path), before) << "a new file is renamed over the old one";
    // The reader returns an optional, and an empty one never equals a value, so this also fails
    // when the file cannot be read.
    EXPECT_EQ(ReadRadioFile(path), env);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // A lock file may stay beside the radio file; any other name is a leftover of the write.
        EXPECT_TRUE(name == "radio.json" || name == "radio.json.lock") << name;
    }
}

TEST(WriteRadioFile, FailureKeepsWhatIsThereAndCleansUp) {
    TempDir dir;
    // The writer does not create missing parent folders; it reports failure.
    EXPECT_FALSE(WriteRadioFile(dir / "no-such-folder" / "radio.json", RadioEnvironment{}));
    // A folder in the way cannot be replaced by a file: the rename fails, the temp file goes.
    std::filesystem::create_directory(dir / "radio.json");
    // The file inside proves that the folder was neither emptied nor removed to make room.
    WriteText(dir / "radio.json" / "keep", "k");
    EXPECT_FALSE(WriteRadioFile(dir / "radio.json", RadioEnvironment{}));
    EXPECT_EQ(ReadText(dir / "radio.json" / "keep"), "k");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "radio.json" || name == "radio.json.lock") << name;
    }
}

// A reader never sees a half-written file while a writer keeps replacing it.
TEST(WriteRadioFile, ConcurrentReaderSeesOnlyWholeFiles) {
    TempDir dir;
    const auto path = dir / "radio.json";
    RadioEnvironment small{true, "m", {{"Tavrin-1", 1, 0}}};
    RadioEnvironment large{true, "m", {}};
    // One record against 200 gives two files of very different length, so a read of a partly
    // written file would fail to parse or match neither environment.
    for (int i = 0; i < 200; ++i)
        large.networks.push_back({"Tavrin-" + std::to_string(i), 50, 0});
    ASSERT_TRUE(WriteRadioFile(path, small));

    std::atomic<bool> done{false};
    // The reader thread only counts, and the expectations on the counts come after it has been
    // joined.
    std::atomic<int> reads{0}, bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto env = ReadRadioFile(path);
            // An unreadable file is as bad as a wrong one: the path must lead to a complete file
            // at every moment, also during a replacement.
            if (!env || !(*env == small || *env == large))
                ++bad;
            ++reads;
        }
    });
    for (int i = 0; i < 120; ++i) {
        // Even rounds write the large file, so the first round already changes the small one
        // written above and each later round changes it again.
        ASSERT_TRUE(WriteRadioFile(path, i % 2 ? small : large));
    }
    // Has to come before the join, as the reader loops until it sees this flag.
    done = true;
    reader.join();
    // Without at least one read, a count of zero bad reads would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}

struct EditCase {
    const char* label;
    std::vector<RadioNetwork> before;
    const char* connectSsid;  // nullptr: disconnect
    Status status;
    // One entry for each record of `before`, in the same order, since an edit neither adds, drops
    // nor moves records.
    std::vector<std::uint32_t> flagsAfter;
};

// MarkConnected takes the first record with exactly this SSID and without the profile bit (2),
// sets bit 1 there and clears it in the others. If there is no such record, nothing is changed,
// not even the bit of another network. Example: B with 4 | 1 = 5 and A with 8 become 4 and 9 when
// A is connected.
TEST(MarkConnectedAndClearConnected, BitRules) {
    const EditCase cases[] = {
        {"first profile-less record of the SSID gets the bit",
         {{"A", 50, 2}, {"A", 50, 0}, {"A", 50, 0}},
         "A",
         Status::Ok,
         {2, 1, 0}},
        {"every other record loses the bit",
         {{"B", 50, 1}, {"A", 50, 0}, {"C", 50, 3}},
         "A",
         Status::Ok,
         {0, 1, 2}},
        {"bits other than connected are kept",
         {{"B", 50, 4 | 1}, {"A", 50, 8}},
         "A",
         Status::Ok,
         {4, 9}},
        {"already connected stays connected", {{"A", 50, 1}}, "A", Status::Ok, {1}},
        {"only a profile entry: not found, nothing changes",
         {{"A", 50, 2}, {"B", 50, 1}},
         "A",
         Status::NotFound,
         {2, 1}},
        {"unknown SSID: not found, nothing changes", {{"A", 50, 1}}, "Z", Status::NotFound, {1}},
        {"SSIDs compare exactly", {{"tavrin", 50, 0}}, "Tavrin", Status::NotFound, {0}},
        {"disconnect clears the bit everywhere",
         {{"A", 50, 1}, {"B", 50, 3}, {"C", 50, 5}, {"D", 50, 0}},
         nullptr,
         Status::Ok,
         {0, 2, 4, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto path = dir / "radio.json";
        ASSERT_TRUE(WriteRadioFile(path, {true, "m", c.before})) << c.label;
        const Status status =
            c.connectSsid ? MarkConnected(path, c.connectSsid) : ClearConnected(path);
        EXPECT_EQ(status, c.status) << c.label;
        const auto after = ReadRadioFile(path);
        ASSERT_TRUE(after) << c.label;
        std::vector<std::uint32_t> flags;
        for (const auto& n : after->networks)
            flags.push_back(n.flags);
        EXPECT_EQ(flags, c.flagsAfter) << c.label;
        // Only flags may differ after an edit.
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            EXPECT_EQ(after->networks[i].ssid, c.before[i].ssid) << c.label;
            EXPECT_EQ(after->networks[i].quality, c.before[i].quality) << c.label;
        }
    }
}

TEST(MarkConnectedAndClearConnected, WithoutAdapterNothingIsWritten) {
    // No file, a malformed one, and a valid one without an adapter. The last has a record with the
    // connected bit set, so ClearConnected would have something to change if it ignored the
    // adapter.
    const char* const files[] = {nullptr, "{broken", R"({"adapter": false, "networks":
        [{"ssid": "A", "flags": 1}]})"};
    for (const char* text : files) {
        TempDir dir;
        const auto path = dir / "radio.json";
        if (text)
            WriteText(path, text);
        EXPECT_EQ(MarkConnected(path, "A"), Status::NotFound) << (text ? text : "missing");
        EXPECT_EQ(ClearConnected(path), Status::NotFound) << (text ? text : "missing");
        if (text) {
            // Compared as text, so even a rewrite with the same meaning but other spacing would be
            // noticed.
            EXPECT_EQ(ReadText(path), text);
        } else {
            // An edit must not bring a missing file into being.
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

// The members "gateway" and "bssid" have to survive an edit, so the file cannot simply be rebuilt
// from the few fields the other tests set; whatever else stands in it has to be carried over.
TEST(MarkConnectedAndClearConnected, RewritesOnlyOnChangeAndKeepsUnknownMembers) {
    TempDir dir;
    const auto path = dir / "radio.json";
    WriteText(path, R"({"adapter": true, "mac": "m", "gateway": {"port": 2060},
        "networks": [{"ssid": "A", "quality": 9, "flags": 0, "bssid": "aa:bb"},
                     {"ssid": "B", "quality": 8}]})");
    // Taken before the first edit and compared after both: a disconnect with no bit to clear keeps
    // this file, while the connect must put a new one in its place.
    const ino_t original = InodeOf(path);
    EXPECT_EQ(ClearConnected(path), Status::Ok);
    EXPECT_EQ(InodeOf(path), original) << "nothing to clear: the file is not rewritten";

    EXPECT_EQ(MarkConnected(path, "A"), Status::Ok);
    EXPECT_NE(InodeOf(path), original);
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("\"gateway\""), std::string::npos);
    EXPECT_NE(text.find("\"bssid\""), std::string::npos);
    const auto env = ReadRadioFile(path);
    ASSERT_TRUE(env);
    EXPECT_EQ(env->networks[0].flags, 1u);
    // This record has no flags member in the text; it reads as 0 both before and after the edit.
    EXPECT_EQ(env->networks[1].flags, 0u);
    EXPECT_EQ(env->networks[1].quality, 8u);
}

}  // namespace
}  // namespace tvl::platform::wlan
