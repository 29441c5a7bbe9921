// Black-box runs of the Install program in a sandbox: machine root, HOME, XDG_* and APPDATA
// all point into a temporary folder; the payload holds a fake client that records how it was
// started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <regex>

#include "installer/payload_writer.h"
#include "platform/file_lock.h"
#include "platform/registry.h"
#include "tests/installer/sandbox_env.h"
#include "tests/installer/tree_snapshot.h"
#include "tests/support/temp_dir.h"

namespace tvl::installer {
namespace {

namespace fs = std::filesystem;
using platform::testing::CaseName;
using platform::testing::PermissionBits;
using platform::testing::ReadText;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using platform::testing::WriteText;

constexpr std::uint32_t kStamp = 1179219628;  // 2015-02-09 14:53:24

std::string FileBytes(const char* path) {
    return ReadText(path);
}

// The same program with another version in its note (at most 9 characters).
std::string WithVersion(std::string elf, const std::string& version) {
    const std::string head("\x07\0\0\0\x0a\0\0\0\x01\0\0\0Tavrin\0\0", 20);
    std::size_t at = elf.find(head);
    EXPECT_NE(at, std::string::npos);
    std::string desc = version;
    desc.resize(10, '\0');
    elf.replace(at + 20, 10, desc);
    return elf;
}

struct Result {
    int code = -1;
    std::string stderrText;
};

class InstallRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(dir_.path().c_str(), 0755);
        for (const char* sub : {"home", "config", "data", "runtime", "desktop", "appdata",
                                "machine", "bin", "rec", "dl"}) {
            fs::create_directories(dir_ / sub);
        }
        ::chmod((dir_ / "rec").c_str(), 0777);
        ::mkfifo((dir_ / "rec/done").c_str(), 0666);
        ::chmod((dir_ / "rec/done").c_str(), 0666);
        // xdg-open stand-in: records its arguments and reports like the fake client.
        WriteText(dir_ / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                             (dir_ / "rec/url").string() + "'\necho x > '" +
                                             (dir_ / "rec/done").string() + "'\n");
        ::chmod((dir_ / "bin/xdg-open").c_str(), 0755);
        ::tzset();
    }

    fs::path Machine(const std::string& rel) const { return dir_ / "machine" / rel; }
    fs::path InstallFolder() const { return Machine("opt/tavrinnet"); }

    std::vector<PackEntry> Entries(const std::string& clientVersion = TVL_PRODUCT_VERSION) {
        return {
            {"tavrinnet", "program", WithVersion(FileBytes(TVL_FAKE_CLIENT), clientVersion),
             kStamp},
            {"tavrinnet.hsf", "program", "HSF pack", kStamp},
            {"UpConfig.ini", "program", "[vision]\r\nvision=1.0\r\n", kStamp},
            {"Install", "program", FileBytes(TVL_INSTALL_STUB), kStamp},
            {"skin\\tray.png", "appdata", "PNG", kStamp},
        };
    }

    // Writes an installer named `name` into dl/ and returns its path.
    fs::path MakeInstaller(const std::vector<PackEntry>& entries, const PackOptions& options,
                           const std::string& name = "Install-12_7",
                           const std::string& ownVersion = TVL_PRODUCT_VERSION) {
        fs::path path = dir_ / "dl" / name;
        WriteText(path, WithVersion(FileBytes(TVL_INSTALL_STUB), ownVersion) +
                            BuildContainer(entries, options));
        ::chmod(path.c_str(), 0755);
        return path;
    }

    static PackOptions Silent(std::optional<std::string> tags = std::nullopt) {
        PackOptions o;
        o.marker = "PLDXAZFS:2";
        o.tagBlock = std::move(tags);
        o.level = 1;
        return o;
    }

    Result Run(const fs::path& installer, std::optional<uid_t> dropTo = std::nullopt) {
        int err[2];
        EXPECT_EQ(::pipe(err), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(err[1], 2);
            ::close(err[0]);
            if (dropTo && (::setgid(*dropTo) != 0 || ::setuid(*dropTo) != 0)) {
                ::_exit(126);
            }
            ::execl(installer.c_str(), installer.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(err[1]);
        Result r;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(err[0], buf, sizeof buf)) > 0) {
            r.stderrText.append(buf, static_cast<std::size_t>(n));
        }
        ::close(err[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        return r;
    }

    // Waits until the fake client (or xdg-open) has reported; false after 20 s.
    bool ClientReported() {
        struct pollfd p {
            doneFd_, POLLIN, 0
        };
        return ::poll(&p, 1, 20000) > 0 && (p.revents & POLLIN);
    }

    std::string Ini(const fs::path& file) { return ReadText(file); }

    // The sandbox without the machine lock file (taken before the checks that fail).
    std::map<std::string, std::string> Snapshot() {
        auto tree = testing::SnapshotTree(dir_.path(), "machine/run");
        tree.erase("machine");
        return tree;
    }

    TempDir dir_;
    testing::SandboxEnv env_{dir_.path()};
    ScopedEnv path_{"PATH", (dir_ / "bin").string() + ":/usr/bin:/bin"};
    ScopedEnv tz_{"TZ", "UTC"};
    int doneFd_ = -1;

public:
    InstallRunTest() {
        fs::create_directories(dir_ / "rec");
        ::mkfifo((dir_ / "rec/done").c_str(), 0666);
        doneFd_ = ::open((dir_ / "rec/done").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~InstallRunTest() override { ::close(doneFd_); }
};

TEST_F(InstallRunTest, SilentInstallWritesEverythingAndStartsTheClientLast) {
    // An old server list, and a running client that must end before the first write.
    fs::create_directories(InstallFolder());
    WriteText(InstallFolder() / "server.xml", "<old/>");
    // On SIGTERM it writes down whether the first file of the payload is there yet.
    fs::create_directories(dir_ / "old");
    fs::copy_file(TVL_PROC_STUB, dir_ / "old/tavrinnet");
    const std::string firstFile = (InstallFolder() / "tavrinnet").string();
    const std::string seen = (dir_ / "old/seen").string();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t running = ::fork();
    if (running == 0) {
        ::dup2(ready[1], 1);
        ::execl((dir_ / "old/tavrinnet").c_str(), "tavrinnet", firstFile.c_str(), seen.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);  // its SIGTERM handler is in place
    ::close(ready[0]);

    fs::path installer = MakeInstaller(Entries(), Silent("t02:https://www.tavrin.example/go"));
    Result r = Run(installer);
    ASSERT_EQ(r.code, 0) << r.stderrText;
    int status = 0;
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadText(seen), "files-gone");
    ASSERT_TRUE(ClientReported());

    // Files, modes, stamps, log.
    fs::path dir = InstallFolder();
    EXPECT_EQ(ReadText(dir / "tavrinnet.hsf"), "HSF pack");
    EXPECT_EQ(PermissionBits(dir / "tavrinnet"), 0755u);
    EXPECT_EQ(PermissionBits(dir / "Install"), 0755u);
    EXPECT_EQ(PermissionBits(dir / "UpConfig.ini"), 0644u);
    EXPECT_EQ(PermissionBits(dir_ / "appdata/tavrinnet"), 0700u);
    EXPECT_EQ(ReadText(dir_ / "appdata/tavrinnet/skin/tray.png"), "PNG");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "UpConfig.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1423493604);  // 2015-02-09 14:53:24 UTC
    EXPECT_EQ(ReadText(dir_ / "appdata/tavrinnet/Install.log"),
              "tavrinnet\r\ntavrinnet.hsf\r\nUpConfig.ini\r\nInstall\r\nskin\\tray.png\r\n");
    EXPECT_FALSE(fs::exists(dir / "server.xml"));

    // Launchers.
    fs::path programs = dir_ / "data/applications/TavrinWiFi助手";
    std::string start = ReadText(programs / "启动TavrinWiFi助手.desktop");
    EXPECT_NE(start.find("Exec=\"" + (dir / "tavrinnet").string() + "\"\n"), std::string::npos)
        << start;
    EXPECT_NE(start.find("Path=" + dir.string() + "\n"), std::string::npos);
    EXPECT_NE(ReadText(programs / "卸载.desktop").find((dir / "UnInstall").string()),
              std::string::npos);
    EXPECT_EQ(PermissionBits(dir_ / "desktop/TavrinWiFi助手.desktop"), 0755u);

    // Registry: uninstall key, no Run entry by default.
    std::string hklm = ReadText(platform::HiveFile(platform::Hive::LocalMachine));
    EXPECT_NE(hklm.find("TavrinWiFi助手1.3. 210.0"), std::string::npos) << hklm;
    EXPECT_FALSE(fs::exists(Machine("etc/xdg/autostart/tavrinnet.desktop")));

    // Settings.
    std::string config = Ini(dir_ / "appdata/tavrinnet/config.ini");
    EXPECT_TRUE(std::regex_search(config, std::regex("TempUserName=[0-9a-f]{32}"))) << config;
    EXPECT_NE(config.find("AreaID=12"), std::string::npos) << config;
    EXPECT_NE(config.find("up=0"), std::string::npos);
    std::string settings = Ini(dir_ / "config/tavrinnet/tavrinnet.ini");
    EXPECT_TRUE(std::regex_search(settings, std::regex("clientid=[0-9]+-[0-9A-F]{32}")))
        << settings;
    std::string game = Ini(dir / "downloadgame.ini");
    EXPECT_NE(game.find("AZFS=PLDXAZFS:2"), std::string::npos) << game;
    EXPECT_NE(game.find("AreaID=12"), std::string::npos);
    EXPECT_NE(game.find("vexoAddr=https://www.tavrin.example/go"), std::string::npos);
    EXPECT_NE(game.find("gameID=7"), std::string::npos);

    // The client: started last, in the installation folder, without arguments.
    EXPECT_EQ(ReadText(dir_ / "rec/cwd"), dir.string() + "\n");
    EXPECT_EQ(ReadText(dir_ / "rec/argv"), "");
    EXPECT_EQ(ReadText(dir_ / "rec/uid"), std::to_string(::getuid()) + "\n");
    EXPECT_EQ(ReadText(dir_ / "rec/seen"),
              "config.ini=1\ntavrinnet.ini=1\ndownloadgame.ini=1\nserver.xml=0\n");
}

TEST_F(InstallRunTest, RerunKeepsTheUserNameAreaAndClientId) {
    fs::path installer = MakeInstaller(Entries(), Silent());
    ASSERT_EQ(Run(installer).code, 0);
    ASSERT_TRUE(ClientReported());
    std::string config = Ini(dir_ / "appdata/tavrinnet/config.ini");
    std::string settings = Ini(dir_ / "config/tavrinnet/tavrinnet.ini");
    // The second installer carries another area: the first one's settings stay.
    fs::path other = MakeInstaller(Entries(), Silent(), "Install-99_1");
    Result r = Run(other);
    ASSERT_EQ(r.code, 0) << r.stderrText;
    ASSERT_TRUE(ClientReported());
    EXPECT_EQ(Ini(dir_ / "appdata/tavrinnet/config.ini"), config);
    EXPECT_EQ(Ini(dir_ / "config/tavrinnet/tavrinnet.ini"), settings);
    EXPECT_NE(Ini(InstallFolder() / "downloadgame.ini").find("AreaID=99"), std::string::npos);
}

TEST_F(InstallRunTest, ForASudoUserTheirFilesAndTheirClient) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    for (const char* sub : {"home", "config", "data", "desktop", "appdata", "runtime"}) {
        ::chown((dir_ / sub).c_str(), 65534, 65534);
    }
    ScopedEnv sudo("SUDO_UID", "65534");
    fs::path installer = MakeInstaller(Entries(), Silent());
    Result r = Run(installer);
    ASSERT_EQ(r.code, 0) << r.stderrText;
    ASSERT_TRUE(ClientReported());
    auto owner = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
    };
    for (const fs::path& p :
         {InstallFolder(), InstallFolder() / "tavrinnet", InstallFolder() / "downloadgame.ini",
          dir_ / "appdata/tavrinnet", dir_ / "appdata/tavrinnet/skin/tray.png",
          dir_ / "appdata/tavrinnet/config.ini", dir_ / "config/tavrinnet/tavrinnet.ini",
          dir_ / "data/applications/TavrinWiFi助手/卸载.desktop",
          dir_ / "desktop/TavrinWiFi助手.desktop"}) {
        EXPECT_EQ(owner(p), 65534u) << p;
    }
    EXPECT_EQ(owner(platform::HiveFile(platform::Hive::LocalMachine)), 0u);
    EXPECT_EQ(ReadText(dir_ / "rec/uid"), "65534\n");
}

TEST_F(InstallRunTest, InteractiveWithoutADisplayFailsClearlyAndWritesNothing) {
    ScopedEnv display("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    PackOptions interactive;
    interactive.level = 1;
    fs::path installer = MakeInstaller(Entries(), interactive);
    auto before = Snapshot();
    Result r = Run(installer);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.stderrText.find("wizard"), std::string::npos) << r.stderrText;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(InstallRunTest, WithoutWriteAccessItSaysRunWithSudoBeforeAnyWrite) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    ::chmod(Machine("").c_str(), 0755);
    fs::path installer = MakeInstaller(Entries(), Silent());
    auto before = Snapshot();
    Result r = Run(installer, 65534);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.stderrText.find("sudo"), std::string::npos) << r.stderrText;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(InstallRunTest, ASecondInstanceEnds) {
    std::optional<platform::FileLock> first =
        platform::FileLock::TryAcquire(platform::MachineLockPath("install.lock"));
    ASSERT_TRUE(first);
    Result r = Run(MakeInstaller(Entries(), Silent()));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.stderrText.find("TavrinWiFi助手安装包已经运行."), std::string::npos);
    EXPECT_FALSE(fs::exists(InstallFolder() / "tavrinnet"));
}

// Flips a bit in the middle of the container's zlib stream. Found through the tail's L and H
// digits: a fixed distance from the end would land in the header lines or the stub as the
// payload's size changes with the build.
std::string FlipStreamByte(std::string s) {
    const std::size_t marker = s.rfind("PLDXAZFS:");
    if (marker == std::string::npos || marker < 20) {
        ADD_FAILURE() << "no container tail";
        return s;
    }
    const std::size_t containerLength = std::stoul(s.substr(marker - 20, 10));
    const std::size_t headerLength = std::stoul(s.substr(marker - 10, 10));
    const std::size_t stream = marker - containerLength + headerLength + 4;  // after U
    const std::size_t at = stream + (containerLength - headerLength - 24) / 2;
    s[at] = static_cast<char>(s[at] ^ 0x10);
    return s;
}

struct HostileRunCase {
    const char* name;
    std::function<std::string(std::string)> mangle;
    bool linkSub;
};

class HostileRunTest : public InstallRunTest,
                       public ::testing::WithParamInterface<HostileRunCase> {};

TEST_P(HostileRunTest, ClearErrorNonZeroExitOldVersionIntact) {
    fs::create_directories(InstallFolder());
    WriteText(InstallFolder() / "tavrinnet", "old client");
    if (GetParam().linkSub) {
        fs::create_directories(dir_ / "outside");
        fs::create_directories(dir_ / "appdata/tavrinnet");
        fs::create_directory_symlink(dir_ / "outside", dir_ / "appdata/tavrinnet/skin");
    }
    fs::path installer = MakeInstaller(Entries(), Silent());
    WriteText(installer, GetParam().mangle(ReadText(installer)));
    auto before = Snapshot();
    Result r = Run(installer);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.stderrText.empty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(ReadText(InstallFolder() / "tavrinnet"), "old client");
}

INSTANTIATE_TEST_SUITE_P(Table, HostileRunTest,
                         ::testing::Values(HostileRunCase{"FlippedStreamByte", FlipStreamByte,
                                                          false},
                                           HostileRunCase{"Truncated",
                                                          [](std::string s) {
                                                              return s.substr(0, s.size() - 40) +
                                                                     s.substr(s.size() - 10);
                                                          },
                                                          false},
                                           HostileRunCase{"SubFolderIsALinkOutside",
                                                          [](std::string s) { return s; }, true}),
                         CaseName<HostileRunCase>);

// What an installer does when it finds a client installed.
struct InstalledCase {
    const char* name;
    const char* installed;  // version of the installed client
    const char* own;        // version of the installer
    bool vexo;
    const char* launch;  // t02 tag
    const char* expect;  // "upgrade", "url", "client", "wizard"
};

class InstalledVersionTest : public InstallRunTest,
                             public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(InstalledVersionTest, UpgradeLaunchOrWizard) {
    const InstalledCase& c = GetParam();
    fs::path old = dir_ / "machine/old place/tavrinnet";
    fs::create_directories(old);
    WriteText(old / "tavrinnet", WithVersion(FileBytes(TVL_FAKE_CLIENT), c.installed));
    ::chmod((old / "tavrinnet").c_str(), 0755);
    ASSERT_TRUE(platform::RegSetString(platform::Hive::LocalMachine, "SOFTWARE\\tavrinnet", "path",
                                       old.string()));
    if (c.vexo) {
        ASSERT_TRUE(platform::RegCreateKey(platform::Hive::ClassesRoot, "vexo"));
    }
    PackOptions interactive;
    interactive.level = 1;
    if (*c.launch != '\0') {
        interactive.tagBlock = std::string("t02:") + c.launch;
    }
    fs::path installer = MakeInstaller(Entries(c.own), interactive, "Install", c.own);
    Result r = Run(installer);
    std::string expect = c.expect;
    if (expect == "wizard") {
        EXPECT_EQ(r.code, 3) << r.stderrText;
        EXPECT_FALSE(fs::exists(InstallFolder()));
        return;
    }
    ASSERT_EQ(r.code, 0) << r.stderrText;
    ASSERT_TRUE(ClientReported());
    if (expect == "url") {
        EXPECT_EQ(ReadText(dir_ / "rec/url"), std::string(c.launch) + "\n");
        EXPECT_FALSE(fs::exists(old / "Install.log"));
    } else if (expect == "client") {
        EXPECT_EQ(ReadText(dir_ / "rec/cwd"), old.string() + "\n");
        EXPECT_FALSE(fs::exists(old / "Install.log"));
    } else {
        EXPECT_TRUE(fs::exists(dir_ / "appdata/tavrinnet/Install.log"));
        EXPECT_EQ(ReadText(dir_ / "rec/cwd"), old.string() + "\n");
        EXPECT_NE(ReadText(old / "downloadgame.ini").find("[game]"), std::string::npos);
        EXPECT_FALSE(fs::exists(InstallFolder()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstalledVersionTest,
    ::testing::Values(
        InstalledCase{"OlderUpgrades", "1.3.209.0", "1.3.210.0", true, "", "upgrade"},
        InstalledCase{"EqualOpensTheAddress", "1.3.210.0", "1.3.210.0", true,
                      "https://www.tavrin.example/game", "url"},
        InstalledCase{"NewerWithoutAddressStartsTheClient", "1.3.211.0", "1.3.210.0", true, "",
                      "client"},
        InstalledCase{"TenIsNewerThanNine", "1.10.0.0", "1.9.0.0", true, "", "client"},
        InstalledCase{"NineIsOlderThanTen", "1.9.0.0", "1.10.0.0", true, "", "upgrade"},
        InstalledCase{"NonWebAddressStartsTheClient", "1.3.210.0", "1.3.210.0", true,
                      "file:///etc/passwd", "client"},
        InstalledCase{"WithoutVexoTheWizard", "1.3.210.0", "1.3.210.0", false, "", "wizard"}),
    CaseName<InstalledCase>);

}  // namespace
}  // namespace tvl::installer
