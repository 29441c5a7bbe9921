// Black box: the real Install (silent) puts an installation into a sandboxed machine root and
// home, then the installed UnInstall --yes removes it. Runs under a RESOURCE_LOCK: the
// uninstaller ends every "tavrinnet" process of the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "installer/payload_writer.h"
#include "tests/uninstaller/fixture.h"

namespace tvl::uninstaller {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadText;
using platform::testing::ScopedEnv;
using testing::Put;
using testing::Sandbox;

// The code starts at -1, a value no exit status can take, so a result that was never filled in
// cannot pass for a finished run.
struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args`, optionally dropped to `uid`; collects its output.
Result RunProgram(const fs::path& program, const std::vector<std::string>& args,
                  std::optional<uid_t> uid = std::nullopt) {
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        // The group has to change first, because after setuid() to an ordinary user the process
        // may no longer change it. Going on under the old user would make the test meaningless, so
        // the child ends with 126, apart from the 127 of a failed execv().
        if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) {
            ::_exit(126);
        }
        // Holds pointers only; the strings belong to `program` and `args`, which live until
        // execv() replaces the process image.
        std::vector<const char*> argv = {program.c_str()};
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        // execv() finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Result r;
    // Reads to the end of file, which a pipe reports only when every write end is closed. That is
    // why the parent closes its own copies beforehand; with them open the last read() would wait
    // for ever.
    auto drain = [](int fd, std::string& to) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            to.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    };
    drain(out[0], r.out);  // small outputs: stdout first cannot block stderr
    drain(err[0], r.err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status. The 200 makes such an end fail the
    // comparisons with 0, 1 and 2 in the tests below.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    return r;
}

class UninstallRunTest : public ::testing::Test {
protected:
    // A silent installer carrying the real UnInstall, installed into the sandbox.
    void InstallSilently() {
        // Carries the built UnInstall, so the tests run the actual program, while the client is
        // only the process stub. The backslash in the last name is the same form that Install.log
        // uses.
        std::vector<installer::PackEntry> entries = {
            {"tavrinnet", "program", ReadText(TVL_PROC_STUB), 1179219628},
            {"tavrinnet.hsf", "program", "HSF pack", 1179219628},
            {"UpConfig.ini", "program", "[vision]\r\nvision=1.0\r\n", 1179219628},
            {"Install", "program", ReadText(TVL_INSTALL_STUB), 1179219628},
            {"UnInstall", "program", ReadText(TVL_UNINSTALL), 1179219628},
            {"skin\\tray.png", "appdata", "PNG", 1179219628},
        };
        installer::PackOptions silent;
        silent.marker = "PLDXAZFS:2";
        silent.level = 1;
        fs::path installer = box_.Path("dl/Install");
        // The container is appended to the bytes of the install stub, so one file is both the
        // executable and its payload.
        Put(installer, ReadText(TVL_INSTALL_STUB) + installer::BuildContainer(entries, silent));
        ::chmod(installer.c_str(), 0755);
        Result r = RunProgram(installer, {});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_TRUE(fs::exists(Uninstaller()));
    }
    fs::path Uninstaller() const { return box_.InstallFolder() / "UnInstall"; }
    std::map<std::string, std::string> Snapshot() const {
        return installer::testing::SnapshotTree(box_.root(), "machine/run");
    }

    Sandbox box_;
};

TEST_F(UninstallRunTest, HelpAndUnknownArguments) {
    Result help = RunProgram(TVL_UNINSTALL, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--yes"), std::string::npos);
    // The exit codes are kept apart: 2 for an argument it does not know, 1 for a run that failed
    // or lacked the rights, 0 for success.
    EXPECT_EQ(RunProgram(TVL_UNINSTALL, {"--bogus"}).code, 2);
}

TEST_F(UninstallRunTest, AfterASilentInstallOnlyTheSurvivorsRemain) {
    InstallSilently();
    // Taken after the installer has finished, so the difference shows the uninstaller's work
    // alone.
    auto before = Snapshot();
    Result r = RunProgram(Uninstaller(), {"--yes"});
    EXPECT_EQ(r.code, 0) << r.err;
    testing::Diff diff = testing::Compare(before, Snapshot());
    EXPECT_EQ(diff.removed, testing::ExpectedRemoved(before));
    // These paths are also checked by name because the expected set is derived from `before`: had
    // the installer not written them, they would be absent from both sets and the comparison above
    // would still hold.
    EXPECT_TRUE(diff.removed.contains("machine/opt/tavrinnet/UnInstall"));
    EXPECT_TRUE(diff.removed.contains("machine/opt/tavrinnet"));
    EXPECT_TRUE(diff.removed.contains("desktop/TavrinWiFi助手.desktop"));
    EXPECT_TRUE(diff.added.empty()) << ::testing::PrintToString(diff.added);
    EXPECT_EQ(diff.changed, (std::set<std::string>{"machine/var/lib/tavrinnet/registry/hklm.reg"}));
    EXPECT_TRUE(fs::exists(box_.Path("config/tavrinnet/tavrinnet.ini")));
}

TEST_F(UninstallRunTest, ForASudoUserThePerUserStepsRunAsThatUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    // The per-user steps run as 65534, who can delete entries only in folders that user may write
    // to, so the folders change owner before anything is installed in them.
    for (const char* sub : {"home", "config", "data", "desktop", "appdata"}) {
        ::chown(box_.Path(sub).c_str(), 65534, 65534);
    }
    // Child processes inherit the environment, so the installer and the uninstaller both see this
    // user.
    ScopedEnv sudo("SUDO_UID", "65534");
    InstallSilently();
    // A folder only root may empty: the per-user step, done as 65534, must fail on it.
    Put(box_.AppData() / "rootonly/f", "root's");
    ::chmod((box_.AppData() / "rootonly").c_str(), 0755);
    auto before = Snapshot();
    Result r = RunProgram(Uninstaller(), {"--yes"});
    // One entry that cannot be deleted turns the exit code to 1 but does not stop the run; the
    // comparison at the end wants the rest gone.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("rootonly/f"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(box_.AppData() / "rootonly/f"));
    testing::Diff diff = testing::Compare(before, Snapshot());
    std::set<std::string> expected = testing::ExpectedRemoved(before);
    // The file that stays keeps each folder above it from being removed, up to appdata/tavrinnet.
    // Just these three paths leave the expected set.
    for (const char* stays :
         {"appdata/tavrinnet", "appdata/tavrinnet/rootonly", "appdata/tavrinnet/rootonly/f"}) {
        expected.erase(stays);
    }
    EXPECT_EQ(diff.removed, expected);
}

TEST_F(UninstallRunTest, WithoutRightsItSaysRunWithSudoAndDeletesNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    // Installed as root and then started as 65534, who can read and run the installed files but
    // lacks write access to their folders.
    InstallSilently();
    ::chmod(box_.Machine().c_str(), 0755);
    auto before = Snapshot();
    Result r = RunProgram(Uninstaller(), {"--yes"}, 65534);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("run it with sudo"), std::string::npos) << r.err;
    // Compares the complete snapshots, descriptions included, so the refusal has to come before
    // the first change to the disk.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(UninstallRunTest, AStrayCopyLeavesItsFolderAlone) {
    InstallSilently();
    fs::path dl = box_.Path("home/Downloads");
    Put(dl / "UnInstall", ReadText(TVL_UNINSTALL));
    ::chmod((dl / "UnInstall").c_str(), 0755);
    // These names are ones that the uninstaller deletes in a real installation folder. A run that
    // took its own folder for the installation would destroy them.
    Put(dl / "config.ini", "mine");
    Put(dl / "log.txt", "mine");
    Put(dl / "cache/photo.jpg", "mine");
    auto downloads = installer::testing::SnapshotTree(dl);
    // The genuine installation has to stay as well: the recorded folder and the program's own
    // folder disagree, so neither is emptied.
    auto installation = installer::testing::SnapshotTree(box_.InstallFolder());
    Result r = RunProgram(dl / "UnInstall", {"--yes"});
    // Skipping the installation part is not a failure. The code is 0, the reason goes to stderr,
    // and the shortcut and the per-user folder are still removed.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("不是安装目录"), std::string::npos) << r.err;
    EXPECT_EQ(installer::testing::SnapshotTree(dl), downloads);
    EXPECT_EQ(installer::testing::SnapshotTree(box_.InstallFolder()), installation);
    EXPECT_FALSE(fs::exists(box_.DesktopShortcut()));
    EXPECT_FALSE(fs::exists(box_.AppData()));
}

}  // namespace
}  // namespace tvl::uninstaller
