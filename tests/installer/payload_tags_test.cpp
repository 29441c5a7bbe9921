#include "installer/payload_tags.h"

#include <gtest/gtest.h>

#include "installer/payload_reader.h"
#include "installer/payload_writer.h"
#include "tests/support/temp_dir.h"

namespace tvl::installer {
namespace {

using platform::testing::CaseName;

struct TailCase {
    const char* name;
    std::string tail;  // bytes after the length fields
    bool recognised;
    std::string marker;
    bool hasTags;
    std::string tags;
    std::uint64_t length;
};

std::string Tags(std::string block) {
    char n[8];
    std::snprintf(n, sizeof n, "%04zu", block.size());
    return block + "pvlen:" + n;
}

class PayloadTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(PayloadTailTest, TailIsReadAsItsFormSays) {
    const TailCase& c = GetParam();
    std::string file =
        "STUB0000000000"
        "0000000000" +
        c.tail;
    MemorySource source(file);
    PayloadTail tail = ReadPayloadTail(
        source.size(), [&](std::uint64_t e, std::size_t n) { return source.tailBytes(e, n); });
    EXPECT_EQ(tail.recognised, c.recognised);
    EXPECT_EQ(tail.marker, c.marker);
    EXPECT_EQ(tail.hasTagBlock, c.hasTags);
    EXPECT_EQ(tail.tagBlock, c.tags);
    EXPECT_EQ(tail.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PayloadTailTest,
    ::testing::Values(
        TailCase{"Interactive", "PLDXAZFS:1", true, "PLDXAZFS:1", false, "", 10},
        TailCase{"Silent", "PLDXAZFS:2", true, "PLDXAZFS:2", false, "", 10},
        TailCase{"OtherMarker", "PLDXAZFS:x", true, "PLDXAZFS:x", false, "", 10},
        TailCase{"NoMarker", "", false, "", false, "", 0},
        TailCase{"MarkerAndTags", "PLDXAZFS:1" + Tags("t01:5|t02:x|t03:9"), true, "PLDXAZFS:1",
                 true, "t01:5|t02:x|t03:9", 37},
        TailCase{"TagsWithoutMarker", Tags("t01:5"), true, "", true, "t01:5", 15},
        TailCase{"TagBlockEndsAtNul", "PLDXAZFS:2" + Tags(std::string("t01:7\0junk", 10)), true,
                 "PLDXAZFS:2", true, "t01:7", 30},
        TailCase{"TagBlockOver1024Ignored", "PLDXAZFS:1" + std::string(1025, 'a') + "pvlen:1025",
                 false, "", false, "", 0},
        TailCase{"TagLengthNotDigits", "PLDXAZFS:1pvlen:00x1", false, "", false, "", 0},
        TailCase{"TagLengthPastFileStart", "pvlen:0999", false, "", false, "", 0}),
    CaseName<TailCase>);

TEST(PayloadTail, LengthFieldsSit57BytesBeforeTheEndWithA17ByteBlock) {
    std::vector<PackEntry> entries = {{"a.txt", "program", "abc", 0}};
    PackOptions options;
    options.tagBlock = "t01:5|t02:x|t03:9";
    std::string file = "STUB" + BuildContainer(entries, options);
    MemorySource source(file);
    ReadResult<PayloadLayout> layout = LocatePayload(source);
    ASSERT_TRUE(layout) << layout.error;
    EXPECT_EQ(layout.value->tailLength, 37u);
    EXPECT_EQ(layout.value->start, 4u);
    EXPECT_EQ(file.size() - 57,
              layout.value->start + layout.value->headerLength + layout.value->blockLength);
}

struct NameCase {
    const char* name;
    std::string block;
    std::string fileName;
    std::string area, launch, game;
};

class ParsePayloadTagsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParsePayloadTagsTest, BlockFirstThenFileName) {
    const NameCase& c = GetParam();
    TGamePvInfo info;
    ParsePayloadTags(c.block, c.fileName, info);
    EXPECT_EQ(info.areaId, c.area);
    EXPECT_EQ(info.launchAddress, c.launch);
    EXPECT_EQ(info.gameId, c.game);
    EXPECT_EQ(info.modeMarker, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePayloadTagsTest,
    ::testing::Values(NameCase{"BlockOnly", "t01:5|t02:x|t03:9", "Install", "5", "x", "9"},
                      NameCase{"LaterItemWins", "t01:1||t01:2|junk|T01:3", "Install", "2", "", ""},
                      NameCase{"InstallExe", "", "Install.exe", "", "", ""},
                      NameCase{"SetupExe", "", "setup-12_7.exe", "12", "", "7"},
                      NameCase{"DashUnderscoreExe", "", "a-3_4.exe", "3", "", "4"},
                      NameCase{"UnderscoreBeforeDash", "", "a_b-c.exe", "", "", "c"},
                      NameCase{"BlockAreaNameGame", "t01:1", "x-8_9.exe", "1", "", "9"},
                      NameCase{"LinuxNameKeepsItsEnd", "", "Install-12_7", "12", "", "7"},
                      NameCase{"LinuxNameWithFolder", "", "/tmp/dl/Install-40_abc", "40", "",
                               "abc"},
                      NameCase{"LinuxThreeLetterEndDropped", "", "Install-3_4.run", "3", "", "4"},
                      NameCase{"NoUnderscore", "", "Install-12", "", "", ""},
                      NameCase{"LongCandidatesCut", "", "I-" + std::string(300, '1') + "_2",
                               std::string(255, '1'), "", "2"}),
    CaseName<NameCase>);

TEST(PayloadTags, ReadFromAFileFillsMarkerAndTagsOnlyWhenTheTailIsKnown) {
    platform::testing::TempDir dir;
    std::vector<PackEntry> entries = {{"a", "program", "x", 0}};
    PackOptions silent;
    silent.marker = "PLDXAZFS:2";
    platform::testing::WriteText(dir / "Install-4_5", "STUB" + BuildContainer(entries, silent));
    TGamePvInfo info;
    ASSERT_TRUE(ReadPayloadTags(dir / "Install-4_5", info));
    EXPECT_EQ(info.modeMarker, "PLDXAZFS:2");
    EXPECT_TRUE(IsSilentMarker(info.modeMarker));
    EXPECT_EQ(info.areaId, "4");
    EXPECT_EQ(info.gameId, "5");

    PackOptions none;
    none.marker.clear();
    platform::testing::WriteText(dir / "Install-6_7", "STUB" + BuildContainer(entries, none));
    TGamePvInfo bare;
    ASSERT_TRUE(ReadPayloadTags(dir / "Install-6_7", bare));
    EXPECT_EQ(bare.modeMarker, "");
    EXPECT_EQ(bare.areaId, "");  // no recognised tail: the name is not read either
    EXPECT_FALSE(IsSilentMarker(bare.modeMarker));
    EXPECT_FALSE(ReadPayloadTags(dir / "missing", bare));
}

TEST(ProgressPercent, EightEntriesRoundHalvesToEven) {
    std::vector<int> got;
    for (std::size_t i = 0; i < 8; ++i) {
        got.push_back(ProgressPercent(i, 8));
    }
    EXPECT_EQ(got, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
    EXPECT_EQ(ProgressPercent(1, 3), 33);
    EXPECT_EQ(ProgressPercent(2, 3), 67);
    EXPECT_EQ(ProgressPercent(0, 0), 0);
}

}  // namespace
}  // namespace tvl::installer
