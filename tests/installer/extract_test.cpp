#include "installer/extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "installer/dos_time.h"
#include "installer/payload_writer.h"
#include "tests/installer/tree_snapshot.h"
#include "tests/support/temp_dir.h"

namespace tvl::installer {
namespace {

using platform::testing::CaseName;
using platform::testing::PermissionBits;
using platform::testing::ReadText;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::WriteText;
using testing::SnapshotTree;

constexpr std::uint32_t kStamp = 1179219628;  // 2015-02-09 14:53:24

std::vector<PackEntry> SampleEntries() {
    return {
        {"tavrinnet", "program",
         "\x7f"
         "ELF fake client",
         kStamp},
        {"UpConfig.ini", "program", "[config]\r\nver=1\r\n", kStamp},
        {"config.ini", "program", "[tavrinnet]\r\nfresh=1\r\n", kStamp},
        {"sub\\file.txt", "program", "in a sub folder", kStamp},
        {"empty.dat", "program", "", kStamp},
        {"run.sh", "program", "#!/bin/sh\n", kStamp},
        {"login.ini", "appdata", "[login]\r\n", kStamp},
        {"skin\\a\\b.png", "appdata", "PNG", kStamp},
    };
}

class ExtractTest : public ::testing::Test {
protected:
    ExtractResult Run(const std::string& container, ExtractSinks sinks = {},
                      ReadLimits limits = {}) {
        file_ = "STUB-ELF" + container;
        MemorySource source(file_);
        return ExtractPayload(source, target_, sinks, limits);
    }

    TempDir dir_;
    ScopedEnv tz_{"TZ", "UTC"};
    ExtractTarget target_{dir_ / "opt/tavrinnet", dir_ / "appdata/tavrinnet", std::nullopt};
    std::string file_;
};

TEST_F(ExtractTest, WritesEveryEntryWithModesStampsAndTheLog) {
    ::tzset();
    std::vector<std::pair<int, std::string>> progress;
    ExtractSinks sinks;
    sinks.progress = [&](int p, const std::string& label) { progress.emplace_back(p, label); };
    ExtractResult r = Run(BuildContainer(SampleEntries(), {}), sinks);
    ASSERT_EQ(r.status, ExtractStatus::Done) << r.error;
    EXPECT_TRUE(r.failedEntries.empty());

    const auto& prog = target_.installDir;
    const auto& user = target_.appDataDir;
    EXPECT_EQ(ReadText(prog / "tavrinnet"),
              "\x7f"
              "ELF fake client");
    EXPECT_EQ(PermissionBits(prog / "tavrinnet"), 0755u);
    EXPECT_EQ(PermissionBits(prog / "run.sh"), 0755u);
    EXPECT_EQ(PermissionBits(prog / "UpConfig.ini"), 0644u);
    EXPECT_EQ(PermissionBits(prog), 0755u);
    EXPECT_EQ(PermissionBits(prog / "sub"), 0755u);
    EXPECT_EQ(ReadText(prog / "sub/file.txt"), "in a sub folder");
    EXPECT_TRUE(std::filesystem::is_regular_file(prog / "empty.dat"));
    EXPECT_EQ(std::filesystem::file_size(prog / "empty.dat"), 0u);
    EXPECT_EQ(ReadText(user / "skin/a/b.png"), "PNG");
    EXPECT_EQ(PermissionBits(user), 0700u);
    EXPECT_EQ(PermissionBits(user / "skin/a"), 0700u);

    struct stat st {};
    ASSERT_EQ(::stat((prog / "UpConfig.ini").c_str(), &st), 0);
    std::tm when{};
    when.tm_year = 115, when.tm_mon = 1, when.tm_mday = 9;
    when.tm_hour = 14, when.tm_min = 53, when.tm_sec = 24;
    EXPECT_EQ(st.st_mtime, ::timegm(&when));

    // The log goes to the last entry's folder and lists every name as written.
    EXPECT_EQ(r.logFile, user / "Install.log");
    EXPECT_EQ(ReadText(user / "Install.log"),
              "tavrinnet\r\nUpConfig.ini\r\nconfig.ini\r\nsub\\file.txt\r\nempty.dat\r\n"
              "run.sh\r\nlogin.ini\r\nskin\\a\\b.png\r\n");
    EXPECT_FALSE(std::filesystem::exists(prog / "Install.log"));

    std::vector<std::pair<int, std::string>> want;
    for (int p : {0, 12, 25, 38, 50, 62, 75, 88}) {
        want.emplace_back(p, "正在安装..." + std::to_string(p) + "%");
    }
    EXPECT_EQ(progress, want);
}

TEST_F(ExtractTest, ExistingSettingsFilesAreKeptAndLaterEntriesStillLineUp) {
    std::filesystem::create_directories(target_.installDir);
    std::filesystem::create_directories(target_.appDataDir);
    WriteText(target_.installDir / "CONFIG.INI", "other case: not the same file");
    WriteText(target_.installDir / "config.ini", "[tavrinnet]\r\nTempUserName=keep\r\n");
    // A link, even a dangling one, counts as an existing file and is left alone.
    std::filesystem::create_symlink("/nonexistent/login.ini", target_.appDataDir / "login.ini");
    ExtractResult r = Run(BuildContainer(SampleEntries(), {}));
    ASSERT_EQ(r.status, ExtractStatus::Done) << r.error;
    EXPECT_EQ(ReadText(target_.installDir / "config.ini"), "[tavrinnet]\r\nTempUserName=keep\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(target_.appDataDir / "login.ini"));
    EXPECT_EQ(ReadText(target_.installDir / "sub/file.txt"), "in a sub folder");
    EXPECT_EQ(ReadText(target_.appDataDir / "skin/a/b.png"), "PNG");
    EXPECT_NE(ReadText(target_.appDataDir / "Install.log").find("login.ini\r\n"),
              std::string::npos);
}

TEST_F(ExtractTest, ReplacesAFileThatIsRunningAndLeavesNoTemporaryFiles) {
    std::filesystem::create_directories(target_.installDir);
    std::filesystem::copy_file("/bin/sleep", target_.installDir / "tavrinnet");
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string exe = (target_.installDir / "tavrinnet").string();
        ::execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ExtractResult r = Run(BuildContainer(SampleEntries(), {}));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(r.status, ExtractStatus::Done) << r.error;
    EXPECT_TRUE(r.failedEntries.empty());
    EXPECT_EQ(ReadText(target_.installDir / "tavrinnet"),
              "\x7f"
              "ELF fake client");
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
        EXPECT_EQ(e.path().filename().string().find(".tvl-"), std::string::npos) << e.path();
    }
}

TEST_F(ExtractTest, AbortStopsBeforeTheNextEntryAndWritesNoLog) {
    int asked = 0;
    ExtractSinks sinks;
    sinks.aborted = [&] { return ++asked > 3; };
    ExtractResult r = Run(BuildContainer(SampleEntries(), {}), sinks);
    EXPECT_EQ(r.status, ExtractStatus::Aborted);
    EXPECT_TRUE(std::filesystem::exists(target_.installDir / "config.ini"));
    EXPECT_FALSE(std::filesystem::exists(target_.installDir / "sub"));
    EXPECT_FALSE(std::filesystem::exists(target_.installDir / "Install.log"));
    EXPECT_FALSE(std::filesystem::exists(target_.appDataDir / "Install.log"));
}

TEST_F(ExtractTest, AFailedEntryIsReportedAndTheRestIsStillWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for another user";
    }
    // The per-user folder belongs to root and is read-only to others: the user's child can
    // read an old file there but write nothing.
    std::filesystem::create_directories(target_.appDataDir);
    WriteText(target_.appDataDir / "skin.png", "old picture");
    ::chmod(target_.appDataDir.c_str(), 0755);
    target_.user = platform::UserIdentity{65534, 65534, "", {}};
    std::vector<PackEntry> entries = {{"a.txt", "program", "a", kStamp},
                                      {"login.ini", "appdata", "x", kStamp},
                                      {"skin.png", "appdata", "new picture", kStamp},
                                      {"b.txt", "program", "b", kStamp}};
    std::vector<std::string> boxes;
    ExtractSinks sinks;
    sinks.entryFailed = [&](const std::string& text) { boxes.push_back(text); };
    ExtractResult r = Run(BuildContainer(entries, {}), sinks);
    ASSERT_EQ(r.status, ExtractStatus::Done) << r.error;
    EXPECT_EQ(boxes,
              (std::vector<std::string>{(target_.appDataDir / "login.ini").string() + "覆盖失败",
                                        (target_.appDataDir / "skin.png").string() + "覆盖失败"}));
    EXPECT_EQ(r.failedEntries, (std::vector<std::string>{"login.ini", "skin.png"}));
    // A failed replacement leaves the old file whole.
    EXPECT_EQ(ReadText(target_.appDataDir / "skin.png"), "old picture");
    EXPECT_EQ(ReadText(target_.installDir / "b.txt"), "b");
    // Root installing for a user gives the installation to that user.
    struct stat st {};
    ASSERT_EQ(::stat((target_.installDir / "b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    ASSERT_EQ(::stat(target_.installDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
}

// Installers that must be refused before anything is written.
struct HostileCase {
    const char* name;
    std::function<std::string(std::string)> mangle;  // of the whole installer file
    std::vector<PackEntry> entries = SampleEntries();
    std::function<void(const ExtractTarget&)> prepare = nullptr;
};

std::string ReplaceOnce(std::string s, const std::string& from, const std::string& to) {
    std::size_t at = s.find(from);
    if (at != std::string::npos) {
        s.replace(at, from.size(), to);
    }
    return s;
}

std::string Identity(std::string s) {
    return s;
}

std::vector<PackEntry> WithName(std::string name) {
    std::vector<PackEntry> e = SampleEntries();
    e[3].name = std::move(name);
    return e;
}

// Offsets in the sample installer: "STUB-ELF", header, block, L, H, marker.
std::size_t HeaderEnd(const std::string& s) {
    return s.rfind("\r\n") + 2;
}

std::vector<HostileCase> HostileCases() {
    std::vector<HostileCase> cases;
    cases.push_back({"CutInTheBlock", [](std::string s) { return s.erase(HeaderEnd(s) + 20, 5); }});
    cases.push_back({"StreamEndsEarly", [](std::string s) {
                         // Six bytes fewer in the block, L shrunk to match.
                         std::size_t tail = s.size() - 30;
                         char buf[32];
                         std::snprintf(buf, sizeof buf, "%010lld",
                                       std::atoll(s.substr(tail, 10).c_str()) - 6);
                         return s.substr(0, tail - 6) + buf + s.substr(tail + 10);
                     }});
    cases.push_back({"CutBeforeTheLengthFields", [](std::string s) {
                         return s.substr(0, s.size() - 25) + s.substr(s.size() - 10);
                     }});
    cases.push_back({"OnlyTheMarker", [](std::string s) { return s.substr(s.size() - 10); }});
    cases.push_back({"NoContainer", [](std::string) { return std::string("STUB-ELF"); }});
    cases.push_back({"FlippedStreamByte", [](std::string s) {
                         s[HeaderEnd(s) + 12] = static_cast<char>(s[HeaderEnd(s) + 12] ^ 0x20);
                         return s;
                     }});
    cases.push_back({"FlippedChecksumByte", [](std::string s) {
                         std::size_t at = s.size() - 31;  // last Adler-32 byte
                         s[at] = static_cast<char>(s[at] ^ 1);
                         return s;
                     }});
    cases.push_back({"WrongU", [](std::string s) {
                         s[HeaderEnd(s)] = static_cast<char>(s[HeaderEnd(s)] + 1);
                         return s;
                     }});
    cases.push_back({"SizesNotU",
                     [](std::string s) { return ReplaceOnce(s, "|program|15|", "|program|14|"); }});
    cases.push_back({"BytesAfterTheStream", [](std::string s) {
                         // One more byte in the block, L grown to match.
                         std::size_t tail = s.size() - 30;
                         std::string l = s.substr(tail, 10);
                         char buf[32];
                         std::snprintf(buf, sizeof buf, "%010lld", std::atoll(l.c_str()) + 1);
                         return s.substr(0, tail) + "X" + buf + s.substr(tail + 10);
                     }});
    cases.push_back({"LengthFieldNotDigits", [](std::string s) {
                         s[s.size() - 25] = 'x';
                         return s;
                     }});
    cases.push_back({"LengthOverTheFile", [](std::string s) {
                         return s.substr(0, s.size() - 30) + "9999999999" + s.substr(s.size() - 20);
                     }});
    cases.push_back({"ThreeFieldLine", [](std::string s) {
                         return ReplaceOnce(s, "empty.dat|program|0|1179219628",
                                            "empty.dat|program|0|||||||||||");
                     }});
    cases.push_back({"BadSizeDigits",
                     [](std::string s) { return ReplaceOnce(s, "|program|15|", "|program|1x|"); }});
    cases.push_back({"StampOver32Bits", [](std::string s) {
                         return ReplaceOnce(s, "empty.dat|program|0|1179219628",
                                            "empty.dat|program|0|9179219628");
                     }});
    cases.push_back({"AbsoluteName", Identity, WithName("/abs")});
    cases.push_back({"BackslashParent", Identity, WithName("..\\x")});
    cases.push_back({"DeepParent", Identity, WithName("a/../../x")});
    cases.push_back({"DriveName", Identity, WithName("C:\\x")});
    cases.push_back({"FileAndFolder", Identity, [] {
                         std::vector<PackEntry> e = SampleEntries();
                         e.push_back({"sub", "program", "x", kStamp});
                         return e;
                     }()});
    cases.push_back(
        {"LinkedSubFolderOutside", Identity, SampleEntries(), [](const ExtractTarget& t) {
             std::filesystem::create_directories(t.installDir.parent_path() / "outside");
             std::filesystem::create_directory_symlink(t.installDir.parent_path() / "outside",
                                                       t.installDir / "sub");
         }});
    cases.push_back({"LinkedPerUserFolder", Identity, SampleEntries(), [](const ExtractTarget& t) {
                         std::filesystem::create_directories(t.appDataDir);
                         std::filesystem::create_symlink("/etc", t.appDataDir / "skin");
                     }});
    cases.push_back({"FolderWhereAFileGoes", Identity, SampleEntries(), [](const ExtractTarget& t) {
                         std::filesystem::create_directories(t.installDir / "empty.dat");
                     }});
    return cases;
}

class HostileInstallerTest : public ExtractTest,
                             public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInstallerTest, RefusedWithAClearErrorAndNothingWritten) {
    const HostileCase& c = GetParam();
    // An old installation that must come through untouched.
    std::filesystem::create_directories(target_.installDir);
    WriteText(target_.installDir / "tavrinnet", "old client");
    WriteText(target_.installDir / "UpConfig.ini", "old");
    if (c.prepare) {
        c.prepare(target_);
    }
    auto before = SnapshotTree(dir_.path());
    std::string container = BuildContainer(c.entries, {});
    std::string file = c.mangle("STUB-ELF" + container);
    MemorySource source(file);
    ExtractResult r = ExtractPayload(source, target_, {});
    EXPECT_EQ(r.status, ExtractStatus::Failed);
    EXPECT_FALSE(r.error.empty());
    RecordProperty("error", r.error);
    EXPECT_EQ(SnapshotTree(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInstallerTest, ::testing::ValuesIn(HostileCases()),
                         CaseName<HostileCase>);

TEST_F(ExtractTest, ContentLengthOverTheLimitIsRefused) {
    ReadLimits small;
    small.maxUncompressed = 16;
    ExtractResult r = Run(BuildContainer(SampleEntries(), {}), {}, small);
    EXPECT_EQ(r.status, ExtractStatus::Failed);
    EXPECT_NE(r.error.find("out of bounds"), std::string::npos) << r.error;
    EXPECT_FALSE(std::filesystem::exists(target_.installDir));
}

TEST(InflatePayload, RefusesAClaimBeyondTheRatioAndAShortStream) {
    std::string out;
    std::string block = CompressedBlock({{"a", "program", std::string(1000, 'a'), 0}}, 9);
    EXPECT_EQ(InflatePayload(block, out), "");
    EXPECT_EQ(out, std::string(1000, 'a'));
    EXPECT_NE(InflatePayload(block.substr(0, block.size() - 3), out), "");
    EXPECT_TRUE(out.empty());
    EXPECT_NE(InflatePayload(block, out, 999), "");
    EXPECT_NE(InflatePayload("\x01\x00", out), "");
}

TEST(DosStamp, RoundTripsInLocalTimeAndRefusesImpossibleDates) {
    ScopedEnv tz("TZ", "Asia/Shanghai");
    ::tzset();
    std::optional<std::time_t> t = DosStampToUnix(kStamp);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, 1423464804);  // 2015-02-09 14:53:24 +08:00
    EXPECT_EQ(UnixToDosStamp(*t), kStamp);
    EXPECT_FALSE(DosStampToUnix((((35u << 9) | (2u << 5) | 31u) << 16)));  // 31 February
    EXPECT_FALSE(DosStampToUnix(0));
}

}  // namespace
}  // namespace tvl::installer
