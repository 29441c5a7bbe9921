#include "platform/settings_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "platform/ascii.h"
#include "tests/support/temp_dir.h"

namespace tvl::platform::settings {
namespace {

TEST(SettingsKeysTest, EveryEntryIsStorableAndNamedOnce) {
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const Key& k : kAllKeys) {
        IniDocument doc;
        EXPECT_TRUE(doc.Set(k.section, k.key, "v")) << k.file << " " << k.key;
        EXPECT_TRUE(
            seen.emplace(AsciiLower(k.file), AsciiLower(k.section), AsciiLower(k.key)).second)
            << k.file << " [" << k.section << "] " << k.key << " is listed twice";
        if (k.bufferChars > 0) {
            EXPECT_LT(k.defaultValue.size(), k.bufferChars) << k.key;
        }
    }
}

struct ReadCase {
    const char* name;
    const Key& key;
    std::string content;
    std::string expected;
};

const std::string k120(120, 'b');

class SettingsReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsReadTest, ReadsTheValueAsItsBufferHoldsIt) {
    const ReadCase& c = GetParam();
    testing::TempDir dir;
    testing::WriteText(dir / "s.ini", c.content);
    EXPECT_EQ(Read(dir / "s.ini", c.key), c.expected);
    EXPECT_EQ(Read(IniDocument::Parse(c.content), c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsReadTest,
    ::testing::Values(
        ReadCase{"present", kUserName, "[TAVRINNET]\r\nUserName=alice\r\n", "alice"},
        ReadCase{"cut_to_49", kUserName, "[tavrinnet]\r\nusername=" + k120 + "\r\n",
                 std::string(49, 'b')},
        ReadCase{"client_id_cut_to_99", kClientId, "[tavrinnet]\r\nclientid=" + k120 + "\r\n",
                 std::string(99, 'b')},
        ReadCase{"missing_gives_default", kUpdateChannel, "[other]\r\nvision=2\r\n", "1.0"},
        ReadCase{"other_section_ignored", kTempUserName, "[Area]\r\nTempUserName=x\r\n", ""}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(SettingsKeysTest, IntegerKeysTakeTheirDefaultOnlyWhenMissingOrEmpty) {
    EXPECT_EQ(ReadInt(IniDocument::Parse(""), kFirstRun), 1);
    EXPECT_EQ(ReadInt(IniDocument::Parse("[tavrinnet]\r\nfirstrun=\r\n"), kFirstRun), 1);
    EXPECT_EQ(ReadInt(IniDocument::Parse("[tavrinnet]\r\nfirstrun=0\r\n"), kFirstRun), 0);
    EXPECT_EQ(ReadInt(IniDocument::Parse("[tavrinnet]\r\nuid=42abc\r\n"), kUid), 42);
    EXPECT_EQ(ReadInt(IniDocument::Parse(""), kUid), 0);
}

TEST(SettingsKeysTest, WriteThenReadGivesTheValueBack) {
    testing::TempDir dir;
    const std::filesystem::path file = dir / std::string(kConfigFile);
    ASSERT_TRUE(Write(file, kAreaId, "17"));
    ASSERT_TRUE(Write(file, kTempUserName, "guest"));
    EXPECT_EQ(Read(file, kAreaId), "17");
    EXPECT_EQ(Read(file, kTempUserName), "guest");
    EXPECT_EQ(GetProfileString(file, "area", "areaid", "", 256), "17");
}

}  // namespace
}  // namespace tvl::platform::settings
