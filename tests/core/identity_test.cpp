/*
 * Checks how a Windows version becomes a display name, how that name and the maker's data form the
 * User-Agent line, and how the maker's data is read from a folder. FixedVersion feeds chosen
 * versions in place of a real query. InitUserAgentLine stores the line that UserAgentLine later
 * returns, so each test initialises it before reading and does not depend on the order of tests.
 */
#include "client/core/identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace tvl::core {
namespace {

// An empty optional plays a version query that failed.
class FixedVersion final : public OsVersionSource {
public:
    explicit FixedVersion(std::optional<OsVersion> v) : v_(v) {}
    std::optional<OsVersion> query() const override { return v_; }

private:
    std::optional<OsVersion> v_;
};

struct NameCase {
    const char* label;
    std::optional<OsVersion> version;
    const char* expected;
};

TEST(OsDisplayName, Table) {
    // The parameters are in another order than the fields of OsVersion: nt comes last here but
    // third in the struct. So v(5, 2, true, true) means a 64-bit workstation, while OsVersion{5,
    // 2, true, true} would mean an NT workstation.
    auto v = [](int major, int minor, bool workstation = true, bool x64 = false, bool r2 = false,
                bool nt = true) { return OsVersion{major, minor, nt, workstation, x64, r2}; };
    // Two kinds of miss are kept apart. An unlisted minor of a known major, such as 5.7 or 6.3,
    // gives an empty name; a failed query or an unlisted major, 10 included, gives "未知". The nt
    // flag separates "95" from "NT4.0" at 4.0, while 4.10 gives "98" even with it set.
    const NameCase cases[] = {
        {"query fails", std::nullopt, "未知"},
        {"NT4", v(4, 0), "NT4.0"},
        {"95", v(4, 0, true, false, false, false), "95"},
        {"98", v(4, 10), "98"},
        {"Me", v(4, 90), "Me"},
        {"2000", v(5, 0), "2000"},
        {"XP", v(5, 1), "XP"},
        {"XP x64", v(5, 2, true, true), "XPProX64"},
        {"Server 2003", v(5, 2, false), "Server2003"},
        {"Server 2003 R2", v(5, 2, false, false, true), "Server2003R2"},
        {"Vista", v(6, 0), "Vista"},
        {"Server 2008", v(6, 0, false), "Server2008"},
        {"7", v(6, 1), "7"},
        {"Server 2008 R2", v(6, 1, false), "Server2008R2"},
        {"8", v(6, 2), "8"},
        {"Server 2012", v(6, 2, false), "Server2012"},
        {"8.1 reports 6.3", v(6, 3), ""},
        {"other minor of 5", v(5, 7), ""},
        {"major 10", v(10, 0), "未知"},
        {"major 3", v(3, 51), "未知"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsDisplayName(c.version), c.expected) << c.label;
    }
}

TEST(UserAgentLine, Windows7WithoutOemInformation) {
    InitUserAgentLine(FixedVersion(OsVersion{6, 1}), OemInfo{});
    EXPECT_EQ(UserAgentLine(),
              "User-Agent: tavrinlink/1.3.210.0;windows/7;pc/pc;zh;pctavrinnet\r\n");
}

TEST(UserAgentLine, Version63LeavesTheNameEmpty) {
    // The empty name leaves its field in place as "windows/;", so the number of fields in the line
    // stays the same.
    InitUserAgentLine(FixedVersion(OsVersion{6, 3}), OemInfo{"Lenovo", "X1"});
    EXPECT_EQ(UserAgentLine(),
              "User-Agent: tavrinlink/1.3.210.0;windows/;Lenovo/X1;zh;pctavrinnet\r\n");
}

TEST(UserAgentLine, Server2008R2AndTheSameVersionOnAWorkstation) {
    // The fourth value is the workstation flag, so 6.1 with false is the server and with true the
    // desktop system.
    InitUserAgentLine(FixedVersion(OsVersion{6, 1, true, false}), OemInfo{});
    EXPECT_NE(UserAgentLine().find("windows/Server2008R2;"), std::string::npos);
    InitUserAgentLine(FixedVersion(OsVersion{6, 1, true, true}), OemInfo{});
    EXPECT_NE(UserAgentLine().find("windows/7;"), std::string::npos);
}

TEST(UserAgentLine, ThisPlatformReportsNoWindowsVersion) {
    InitUserAgentLine(SystemOsVersionSource(), OemInfo{});
    EXPECT_NE(UserAgentLine().find("windows/未知;pc/pc;"), std::string::npos);
}

TEST(ReadOemInfo, TakesValuesThatFitAndKeepsPcOtherwise) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("oem_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // ReadOemInfo opens the file. The line break must not appear in the result.
    std::ofstream(dir / "sys_vendor") << "ACME Corp\n";
    std::ofstream(dir / "product_name") << std::string(50, 'M') << "\n";  // needs 51 with NUL
    // Each value falls back by itself: the model is too long and stays "pc", while the
    // manufacturer is still taken.
    OemInfo info = ReadOemInfo(dir.string());
    EXPECT_EQ(info.manufacturer, "ACME Corp");
    EXPECT_EQ(info.model, "pc");

    // 49 characters and the NUL make 50, the longest value that fits. Opening the file again
    // replaces its old content.
    std::ofstream(dir / "product_name") << std::string(49, 'M') << "\n";
    EXPECT_EQ(ReadOemInfo(dir.string()).model, std::string(49, 'M'));

    OemInfo missing = ReadOemInfo((dir / "nowhere").string());
    EXPECT_EQ(missing.manufacturer, "pc");
    EXPECT_EQ(missing.model, "pc");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tvl::core
