#include "installer/procedure.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/clock.h"
#include "tests/support/temp_dir.h"

namespace tvl::installer {
namespace {

using platform::testing::CaseName;
using platform::testing::PermissionBits;
using platform::testing::ReadText;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

const platform::Guid kGuid{0x12345678, 0x9ABC, 0x4DEF, {0x80, 1, 2, 3, 4, 5, 6, 7}};
constexpr std::int64_t kWhen = 1423493604;  // 2015-02-09 14:53:24 UTC

TEST(MakeTempUserName, Md5OfTheGuidAndTheLocalTimeInItsOddFormat) {
    ScopedEnv tz("TZ", "UTC");
    ::tzset();
    platform::VirtualClock clock(kWhen);
    // "{12345678-9ABC-4DEF-8001-020304050607}" + "20150214145324" (year, month, hour twice)
    EXPECT_EQ(MakeTempUserName(clock, kGuid), "ff3df363d322d047267589fbe42f1e20");
    EXPECT_EQ(MakeTempUserName(clock).size(), 32u);
    EXPECT_NE(MakeTempUserName(clock), MakeTempUserName(clock));  // a new GUID each time
}

TEST(MakeClientId, LocalMillisecondsAndTheGuidDigits) {
    ScopedEnv tz("TZ", "Asia/Shanghai");
    ::tzset();
    platform::VirtualClock clock(kWhen);
    EXPECT_EQ(MakeClientId(clock, kGuid), "1423522404000-123456789ABC4DEF8001020304050607");
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(MakeClientId(clock, kGuid), "1423522406000-123456789ABC4DEF8001020304050607");
}

struct VersionCase {
    const char* name;
    const char* a;
    const char* b;
    int order;
};

class CompareVersionsTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CompareVersionsTest, FourNumbers) {
    EXPECT_EQ(CompareVersions(GetParam().a, GetParam().b), GetParam().order);
    EXPECT_EQ(CompareVersions(GetParam().b, GetParam().a), -GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompareVersionsTest,
    ::testing::Values(VersionCase{"Equal", "1.3.210.0", "1.3.210.0", 0},
                      VersionCase{"TenAfterNine", "1.10.0.0", "1.9.0.0", 1},
                      VersionCase{"ThousandAfterHundreds", "1.3.1031.0", "1.3.210.0", 1},
                      VersionCase{"PaddedEqualsPlain", "1.3. 210.0", "1.3.210.0", 0},
                      VersionCase{"LeadingZero", "1.3.0210.0", "1.3.210.0", 0},
                      VersionCase{"MissingIsZero", "0", "0.0.0.0", 0},
                      VersionCase{"BuildCounts", "1.3.210.1", "1.3.210.0", 1}),
    CaseName<VersionCase>);

TEST(DisplayVersionText, ThirdPartRightAlignedInFour) {
    EXPECT_EQ(DisplayVersionText("1.3.210.0"), "1.3. 210.0");
    EXPECT_EQ(DisplayVersionText("1.3.1031.0"), "1.3.1031.0");
    EXPECT_EQ(DisplayVersionText("2.0.5.1"), "2.0.   5.1");
    EXPECT_EQ(DisplayVersionText(""), "0");
}

struct FolderCase {
    const char* name;
    const char* typed;
    std::optional<std::string> folder;
};

class NormaliseInstallFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(NormaliseInstallFolderTest, Table) {
    std::optional<std::filesystem::path> got = NormaliseInstallFolder(GetParam().typed);
    ASSERT_EQ(got.has_value(), GetParam().folder.has_value());
    if (got) {
        EXPECT_EQ(got->string(), *GetParam().folder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseInstallFolderTest,
    ::testing::Values(FolderCase{"TrailingSlash", "/opt/apps/", "/opt/apps/tavrinnet"},
                      FolderCase{"OtherCaseKept", "/opt/TavrinNet", "/opt/TavrinNet"},
                      FolderCase{"AlreadyThere", "/opt/tavrinnet/", "/opt/tavrinnet"},
                      FolderCase{"NoLowerCasing", "/Opt/Apps", "/Opt/Apps/tavrinnet"},
                      FolderCase{"Root", "/", "/tavrinnet"}, FolderCase{"Empty", "", std::nullopt},
                      FolderCase{"Relative", "apps/tavrinnet", std::nullopt}),
    CaseName<FolderCase>);

TEST(WriteLauncher, QuotesTheProgramAndPassesTheValidator) {
    TempDir dir;
    std::filesystem::path program = "/opt/odd $dir `x` \"q\" back\\slash 100%/tavrinnet";
    std::filesystem::path file = dir / "启动TavrinWiFi助手.desktop";
    ASSERT_TRUE(WriteLauncher(file, "启动TavrinWiFi助手", program, program.parent_path(), {}));
    std::string text = ReadText(file);
    EXPECT_NE(text.find("Exec=\"/opt/odd \\\\$dir \\\\`x\\\\` \\\\\"q\\\\\" back\\\\\\\\slash "
                        "100%%/tavrinnet\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Name=启动TavrinWiFi助手\n"), std::string::npos);
    EXPECT_EQ(PermissionBits(file), 0755u);
    if (std::system("command -v desktop-file-validate >/dev/null") != 0) {
        GTEST_SKIP() << "desktop-file-validate not installed";
    }
    std::string command = "desktop-file-validate '" + file.string() + "' >&2";
    int rc = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
}

}  // namespace
}  // namespace tvl::installer
