// pldpack as a user runs it: pack from a manifest, list, retag, extract.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "installer/payload_reader.h"
#include "tests/support/temp_dir.h"

namespace tvl::installer {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadText;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::WriteText;

struct Output {
    int code = -1;
    std::string text;
};

Output Pldpack(const std::string& args) {
    std::string command = std::string(TVL_PLDPACK) + " " + args + " 2>&1";
    Output out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        out.text.append(buf, n);
    }
    int status = ::pclose(pipe);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class PldpackTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(dir_ / "stub", "STUB");
        WriteText(dir_ / "a.txt", "hello");
        WriteText(dir_ / "run.sh", "#!/bin/sh\n");
        WriteText(dir_ / "manifest",
                  "# entries\nsub\\a.txt|program|a.txt\nrun.sh|program|run.sh\n"
                  "login.ini|appdata|a.txt\n");
    }
    std::string Path(const std::string& name) { return (dir_ / name).string(); }

    TempDir dir_;
    ScopedEnv epoch_{"SOURCE_DATE_EPOCH", "1423493604"};
    ScopedEnv tz_{"TZ", "UTC"};
};

TEST_F(PldpackTest, PackListRetagExtract) {
    Output packed = Pldpack("pack --stub " + Path("stub") + " --manifest " + Path("manifest") +
                            " --out " + Path("Install") + " --marker PLDXAZFS:2 --tags 't01:5'");
    ASSERT_EQ(packed.code, 0) << packed.text;
    Output list = Pldpack("list " + Path("Install"));
    ASSERT_EQ(list.code, 0) << list.text;
    EXPECT_NE(list.text.find("marker: PLDXAZFS:2\ntags: t01:5\n"), std::string::npos) << list.text;
    EXPECT_NE(list.text.find("sub\\a.txt\tprogram\t5\t1179219628\n"), std::string::npos);
    EXPECT_NE(list.text.find("login.ini\tappdata\t5\t1179219628\n"), std::string::npos);

    // Retag keeps the container byte for byte.
    std::string before = ReadText(dir_ / "Install");
    ASSERT_EQ(Pldpack("retag " + Path("Install") + " --marker PLDXAZFS:1 --no-tags").code, 0);
    std::string after = ReadText(dir_ / "Install");
    EXPECT_EQ(after.substr(after.size() - 10), "PLDXAZFS:1");
    EXPECT_EQ(after.substr(0, after.size() - 10), before.substr(0, before.size() - 25));
    ASSERT_EQ(Pldpack("retag " + Path("Install") + " --tags 't02:http://x|t03:9'").code, 0);
    std::string retagged = ReadText(dir_ / "Install");
    MemorySource source(retagged);
    ReadResult<PayloadLayout> layout = LocatePayload(source);
    ASSERT_TRUE(layout) << layout.error;
    EXPECT_EQ(layout.value->marker, "PLDXAZFS:1");
    EXPECT_EQ(layout.value->tagBlock, "t02:http://x|t03:9");

    Output extracted = Pldpack("extract " + Path("Install") + " " + Path("out"));
    ASSERT_EQ(extracted.code, 0) << extracted.text;
    EXPECT_EQ(ReadText(dir_ / "out/sub/a.txt"), "hello");
    EXPECT_EQ(ReadText(dir_ / "out/appdata/login.ini"), "hello");
    EXPECT_EQ(platform::testing::PermissionBits(dir_ / "out/run.sh"), 0755u);
}

TEST_F(PldpackTest, RefusesWhatTheReaderWouldRefuse) {
    WriteText(dir_ / "bad", "../escape|program|a.txt\n");
    Output bad = Pldpack("pack --stub " + Path("stub") + " --manifest " + Path("bad") + " --out " +
                         Path("Install"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.text.find("leaves its folder"), std::string::npos) << bad.text;
    WriteText(dir_ / "bar", "a|b|c|program|a.txt\n");
    EXPECT_EQ(Pldpack("pack --stub " + Path("stub") + " --manifest " + Path("bar") + " --out " +
                      Path("Install"))
                  .code,
              1);
    EXPECT_FALSE(fs::exists(dir_ / "Install"));
    Output list = Pldpack("list " + Path("stub"));
    EXPECT_EQ(list.code, 1);
    EXPECT_NE(list.text.find("no container"), std::string::npos) << list.text;
    EXPECT_EQ(Pldpack("pack --stub " + Path("stub") + " --manifest " + Path("manifest") +
                      " --out " + Path("Install") + " --marker NOPE")
                  .code,
              1);
}

// The installer the build makes carries the real payload: the UI pack, the shipped update
// settings, the bare installer, the uninstaller and, with the UI, the tray's icon theme and the
// launchers' icon. (The client, the updater and TVLrpc join once their targets exist.)
TEST(BuiltInstaller, CarriesTheRealPayload) {
    const Output list = Pldpack(std::string("list ") + TVL_INSTALLER_FILE);
    ASSERT_EQ(list.code, 0) << list.text;
    std::vector<std::string> names = {"tavrinnet.hsf", "UpConfig.ini", "Install", "UnInstall"};
    if (TVL_PAYLOAD_HAS_ICONS) {
        for (const char* size : {"22x22", "32x32", "48x48", "64x64"}) {
            for (int picture = 101; picture <= 105; ++picture) {
                names.push_back(std::string("icons/hicolor/") + size + "/apps/tavrinwifi-" +
                                std::to_string(picture) + ".png");
            }
        }
        names.emplace_back("tavrinnet.png");
    }
    for (const std::string& name : names) {
        EXPECT_NE(list.text.find("\n" + name + "\tprogram\t"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace tvl::installer
