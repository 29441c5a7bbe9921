// TVLrpc's work in a temporary sandbox, with a stub client (a copy of sleep named tavrinnet)
// running from the installation folder: what is installed, what a failure leaves (the
// installation byte-identical), and the rollback after a crash between renames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "platform/clock.h"
#include "platform/file_lock.h"

#include "platform/ini.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/test_signer.h"
#include "tests/updater/upper_md5.h"
#include "updater/replacement.h"
#include "updater/update_run.h"

// Builds a small installation and a staged update on disk, runs RunReplacement on them, then
// checks the returned report against the files. SetUp writes both trees and the signed-for list,
// and Config hands their paths to the run along with a start hook that only records restarts.
// ModesAndDigests takes snapshots before and after a run, so that a refused or rolled back update
// can be shown to have changed nothing. Tests that need a running client call StartClient before
// Config, because Config copies the pid. The last test checks ReplacementFolder alone, without the
// fixture.
extern char** environ;

namespace tvl::updater {
namespace {

namespace fs = std::filesystem;
using test::PermissionBits;
using test::ReadText;
using test::WriteText;

// Path, kind, mode and content of everything below `root`.
std::map<std::string, std::string> ModesAndDigests(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // The iterator does not descend into linked folders, so a link's target needs a snapshot of
    // its own. `root` itself gets no entry.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // lstat describes a link itself; stat would report the mode and time of its target.
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtime);
        // Links are tested first because is_regular_file follows them, and a link to a file would
        // otherwise be recorded by its content.
        if (it->is_symlink()) {
            entry += " -> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            entry += " " + Md5Upper(ReadText(it->path()));
        }
        tree[rel] = entry;
    }
    return tree;
}

class ReplacementTest : public ::testing::Test {
public:
    // Also called by hand inside tests that rebuild the sandbox. They delete opt and data first,
    // so that nothing from the earlier round remains.
    void SetUp() override {
        install = root.path() / "opt/tavrinnet";
        user = root.path() / "data/tavrinnet";
        fs::create_directories(install / "skin");
        fs::create_directories(user / "updateTemp/default/skin");
        fs::create_directories(user / "updateTemp/Must");
        WriteText(install / "UpConfig.ini",
                  "[vision]\r\nvision=1.0\r\nDefaultver=1.3.0210.0\r\nmustver=1.0.0.0\r\n");
        // The client must be a real program started from this folder, since StartClient waits for
        // /proc to show this path as its executable.
        fs::copy_file("/bin/sleep", install / "tavrinnet");
        fs::permissions(install / "tavrinnet", fs::perms(0755));
        WriteText(install / "data.txt", "old data");
        fs::permissions(install / "data.txt", fs::perms(0640));
        WriteText(install / "skin/a.png", "old picture");

        // Staged: two replaced files and two new ones (a script and a plain file).
        Stage("default", "data.txt", "new data");
        Stage("default", "skin/a.png", "new picture");
        Stage("default", "tool.sh", "#!/bin/sh\necho hi\n");
        Stage("Must", "must.txt", "must content");
        // Keys may use a backslash: skin\a.png stands for the staged skin/a.png. The last two
        // entries have no staged file. tavrinnet matches the installed copy, while TVLrpc is not
        // in the installation at all, and neither may cause the default set to be dropped.
        list_ = "[MustList]\r\n" + Entry("must.txt", "must content") + "[DefaultList]\r\n" +
                Entry("data.txt", "new data") + Entry("skin\\a.png", "new picture") +
                Entry("tool.sh", "#!/bin/sh\necho hi\n") +
                Entry("tavrinnet", ReadText(install / "tavrinnet")) +  // unchanged, installed
                Entry("TVLrpc", "elsewhere");
        WriteText(user / "webFileList.ini", list_ + "\r\n");
        WriteText(user / "updateTemp/default/DefaultUpdateComplete.ini",
                  "[Default]\r\nDefaultver=2.0.0.0\r\ncomplete=1\r\n");
        WriteText(user / "updateTemp/Must/mustUpdateComplete.ini",
                  "[must]\r\nmustver=1.1.0.0\r\ncomplete=1\r\n");
    }

    // Ends a client that a test started but did not reap, for instance after a failed assertion.
    void TearDown() override { StopClient(); }

    // The time follows the digest directly, with no separator between them.
    static std::string Entry(const std::string& key, const std::string& content) {
        return key + "=" + Md5Upper(content) + "2025-01-01 00:00:00\r\n";
    }
    void Stage(const std::string& set, const std::string& rel, const std::string& content) {
        const fs::path file = user / "updateTemp" / set / rel;
        WriteText(file, content);
        // A fixed time in the past lets a test tell a kept time stamp from one set while
        // installing.
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }

    // Gives up waiting after 500 polls of 2 ms, about one second. The argument 60 makes the copied
    // sleep run for a minute unless a signal ends it.
    void StartClient() {
        const std::string program = (install / "tavrinnet").string();
        char arg0[] = "tavrinnet";
        char arg1[] = "60";
        char* argv[] = {arg0, arg1, nullptr};
        ASSERT_EQ(::posix_spawn(&client, program.c_str(), nullptr, nullptr, argv, environ), 0);
        // Wait until the exec is done, so /proc names the new program.
        for (int i = 0; i < 500 && fs::read_symlink("/proc/" + std::to_string(client) + "/exe") !=
                                       install / "tavrinnet";
             ++i) {
            ::usleep(2000);
        }
    }
    void StopClient() {
        // The guard matters: kill with pid -1 would signal every process this user may signal, and
        // with 0 the test's own process group.
        if (client > 0) {
            ::kill(client, SIGKILL);
            ::waitpid(client, nullptr, 0);
            client = -1;
        }
    }
    // True when the stub client ended by a signal.
    bool ClientWasStopped() {
        int status = 0;
        if (::waitpid(client, &status, 0) != client) {
            return false;
        }
        // The child is reaped and its pid may be used again, so StopClient must not see it any
        // more.
        client = -1;
        return WIFSIGNALED(status);
    }

    ReplaceConfig Config() {
        ReplaceConfig c;
        c.installDir = install;
        c.userDir = user;
        // Takes the value of `client` at this moment. Without a preceding StartClient it is -1,
        // and no process belongs to the run.
        c.onlyPids = std::vector<pid_t>{client};
        // Nothing is launched. Each call leaves one line with the program, the number of arguments
        // and the working folder, and reports a made-up success.
        c.start = [this](const std::string& program, const std::vector<std::string>& args,
                         const platform::StartOptions& options) {
            restarts.push_back(program + " " + std::to_string(args.size()) + " " +
                               options.workingDir.string());
            return platform::StartResult{4242, 0};
        };
        return c;
    }

    // Must stay declared above `runtime`, whose initialiser reads root.path().
    test::TempDir root;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (root.path()).string()};
    fs::path install;
    fs::path user;
    // The list without the extra line break that SetUp adds to the saved file; signatures are made
    // over this text.
    std::string list_;
    // -1 means there is no child to stop or reap.
    pid_t client = -1;
    std::vector<std::string> restarts;
};

TEST_F(ReplacementTest, InstallsRecordsVersionsCleansUpAndRestartsTheClient) {
    StartClient();
    ReplaceReport report = RunReplacement(Config());
    EXPECT_TRUE(report.lockTaken);
    // The must set comes first, whatever the order in which the files were staged.
    EXPECT_EQ(report.installedSets, (std::vector<std::string>{"must", "default"}));
    EXPECT_TRUE(report.droppedSets.empty());
    EXPECT_EQ(report.clientsStopped, 1);
    EXPECT_TRUE(ClientWasStopped());
    ASSERT_EQ(restarts.size(), 1u);
    // No arguments are passed on, and the client's working folder is the installation.
    EXPECT_EQ(restarts[0], (install / "tavrinnet").string() + " 0 " + install.string());

    EXPECT_EQ(ReadText(install / "data.txt"), "new data");
    // SetUp gave the old file 0640, which differs from the 0644 a new plain file gets below, so a
    // lost mode would show.
    EXPECT_EQ(PermissionBits(install / "data.txt"), 0640u);  // the replaced file's mode
    EXPECT_EQ(ReadText(install / "skin/a.png"), "new picture");
    EXPECT_EQ(PermissionBits(install / "tool.sh"), 0755u);  // new script
    EXPECT_EQ(PermissionBits(install / "must.txt"), 0644u);
    struct stat st {};
    ASSERT_EQ(::stat((install / "skin/a.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1700000000);  // the staged time stamp

    auto up = platform::LoadIniFile(install / "UpConfig.ini");
    EXPECT_EQ(up.Get("vision", "mustver"), "1.1.0.0");
    EXPECT_EQ(up.Get("vision", "Defaultver"), "2.0.0.0");
    EXPECT_EQ(up.Get("vision", "vision"), "1.0");
    // After success neither staged sets, backup nor temporary files may remain.
    EXPECT_FALSE(fs::exists(user / "updateTemp/default"));
    EXPECT_FALSE(fs::exists(user / "updateTemp/Must"));
    EXPECT_FALSE(fs::exists(install / "UpdateBackUp"));
    EXPECT_FALSE(fs::exists(install / ".data.txt.tvlrpc"));
    EXPECT_NE(ReadText(user / "updateLog.txt").find("TVLrpc: 升级完成：default"),
              std::string::npos);
}

TEST_F(ReplacementTest, FailuresLeaveTheInstallationByteIdenticalAndRestartTheClient) {
    const fs::path outside = root.path() / "outside";
    // A case either fails the check, so its set is listed in `dropped` before anything is
    // installed, or passes it and fails while installing, which shows as rolledBack with nothing
    // dropped.
    struct Case {
        std::string name;
        std::function<void(ReplacementTest&)> spoil;
        std::vector<std::string> dropped;  // sets dropped by their check
        bool rolledBack;
    };
    const Case cases[] = {
        {"tampered staged file",
         [](ReplacementTest& t) { WriteText(t.user / "updateTemp/default/tool.sh", "evil"); },
         {"default"},
         false},
        {"symlinked target folder",
         [&](ReplacementTest& t) {
             fs::create_directories(outside);
             fs::remove_all(t.install / "skin");
             fs::create_directory_symlink(outside, t.install / "skin");
         },
         {"default"},
         false},
        {"target file is a link",
         [&](ReplacementTest& t) {
             fs::create_directories(outside);
             WriteText(outside / "victim", "victim");
             fs::remove(t.install / "data.txt");
             fs::create_symlink(outside / "victim", t.install / "data.txt");
         },
         {},
         true},
        {"target cannot be written (a folder in its place)",
         [](ReplacementTest& t) {
             fs::remove(t.install / "data.txt");
             fs::create_directory(t.install / "data.txt");
         },
         {"default"},
         false},
        {"target cannot be written (no room for the temporary file)",
         [](ReplacementTest& t) {
             // The temporary file is named after its target, with a leading dot and .tvlrpc
             // appended. A folder of that name blocks it, and the file inside keeps the folder
             // from being removed as empty.
             fs::create_directory(t.install / "skin/.a.png.tvlrpc");
             WriteText(t.install / "skin/.a.png.tvlrpc/keep", "x");
         },
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is reused for all cases, so client, folders and recorded restarts are reset
        // by hand before SetUp.
        TearDown();
        fs::remove_all(root.path() / "opt");
        fs::remove_all(root.path() / "data");
        fs::remove_all(outside);
        restarts.clear();
        SetUp();
        fs::remove_all(user / "updateTemp/Must");  // the default set alone, so nothing installs
        c.spoil(*this);
        // Taken after `spoil`, which itself alters the installation in some cases.
        const auto installBefore = ModesAndDigests(install);
        const auto outsideBefore =
            fs::exists(outside) ? ModesAndDigests(outside) : decltype(installBefore){};
        StartClient();
        ReplaceReport report = RunReplacement(Config());
        EXPECT_EQ(report.droppedSets, c.dropped);
        EXPECT_EQ(report.rolledBack, c.rolledBack);
        EXPECT_EQ(ModesAndDigests(install), installBefore);
        if (fs::exists(outside)) {
            EXPECT_EQ(ModesAndDigests(outside), outsideBefore);
        }
        // Even a failed update stops the client, so it must be started again exactly once.
        EXPECT_TRUE(ClientWasStopped());
        EXPECT_EQ(restarts.size(), 1u);
        for (const std::string& set : c.dropped) {
            // The report says "must", but the staging folder is spelled "Must".
            EXPECT_FALSE(fs::exists(user / "updateTemp" / (set == "must" ? "Must" : set)));
        }
    }
}

TEST_F(ReplacementTest, KilledBetweenRenamesIsRolledBackAtTheNextStart) {
    const auto before = ModesAndDigests(install);
    ReplaceConfig dying = Config();
    // The run breaks off after two renames and returns here without cleaning up, so the test can
    // look at the half-installed state and its journal.
    dying.dieAfterRenames = 2;
    RunReplacement(dying);
    EXPECT_NE(ModesAndDigests(install), before);
    EXPECT_TRUE(fs::exists(install / "UpdateBackUp/journal"));
    EXPECT_TRUE(RecoverInterruptedUpdate(install));
    EXPECT_EQ(ModesAndDigests(install), before);

    // Crashed again; the next full run rolls back first, then installs.
    RunReplacement(dying);
    // Recovery has to leave the staged sets in place, or this run would have nothing to install.
    ReplaceReport report = RunReplacement(Config());
    EXPECT_TRUE(report.recovered);
    EXPECT_TRUE(report.installed());
    EXPECT_EQ(ReadText(install / "data.txt"), "new data");
    EXPECT_FALSE(fs::exists(install / "UpdateBackUp"));
}

TEST_F(ReplacementTest, WithAKeyTheSavedListMustCarryItsSignature) {
    const TestSigner signer;
    // The saved file ends with one more line break than the signed text, so the check has to
    // accept that difference.
    WriteText(user / "webFileList.ini.sig", signer.sign(list_));  // over the list as received
    const auto before = ModesAndDigests(install);
    ReplaceConfig c = Config();
    c.publicKey = signer.publicKey;
    // The saved list changed after the check: both sets are dropped, nothing installed.
    WriteText(user / "webFileList.ini", list_ + Entry("x.txt", "x") + "\r\n");
    ReplaceReport refused = RunReplacement(c);
    EXPECT_EQ(refused.droppedSets, (std::vector<std::string>{"must", "default"}));
    EXPECT_EQ(ModesAndDigests(install), before);

    // The refused run dropped both staged sets, so the sandbox is built again. `c` stays valid
    // because SetUp produces the same paths, but the signature went with the data folder and is
    // written anew.
    fs::remove_all(root.path() / "opt");
    fs::remove_all(root.path() / "data");
    SetUp();
    WriteText(user / "webFileList.ini.sig", signer.sign(list_));
    ReplaceReport report = RunReplacement(c);
    EXPECT_TRUE(report.droppedSets.empty());
    EXPECT_EQ(report.installedSets, (std::vector<std::string>{"must", "default"}));
}

TEST_F(ReplacementTest, WaitsForTheUpdatersLockAndGivesUp) {
    auto held = platform::FileLock::TryAcquire(platform::UserLockPath(kLockName));
    ASSERT_TRUE(held);
    platform::VirtualClock clock;
    ReplaceConfig c = Config();
    c.clock = &clock;
    // The run blocks on the virtual clock, so it needs its own thread while this one moves the
    // time.
    std::thread run([&] { EXPECT_FALSE(RunReplacement(c).lockTaken); });
    for (int i = 0; i < 300; ++i) {  // 100 ms steps of the virtual clock: 30 s in all
        // Time may only move once the run is waiting; an earlier step would pass before its wait
        // began and would not count towards the 30 s.
        ASSERT_TRUE(clock.waitForBlocked(1));
        clock.advance(std::chrono::milliseconds(100));
    }
    run.join();
    EXPECT_EQ(ReadText(install / "data.txt"), "old data");
}

TEST(ReplacementFolder, Table) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "inst");
    fs::create_directories(dir.path() / "empty");
    WriteText(dir.path() / "inst/UpConfig.ini", "[vision]\r\n");
    const std::string inst = (dir.path() / "inst").string();
    // A trailing slash is dropped: "inst/" and "inst" give the same folder.
    EXPECT_EQ(ReplacementFolder(inst + "/"), fs::path(inst));
    EXPECT_EQ(ReplacementFolder(inst), fs::path(inst));
    // Refused are a relative path, the file system root in two spellings, a folder without
    // UpConfig.ini and one that does not exist.
    for (const std::string& bad : {std::string("opt/tavrinnet/"), std::string("/"),
                                   std::string("//"), (dir.path() / "empty").string() + "/",
                                   (dir.path() / "missing").string(), std::string("")}) {
        EXPECT_FALSE(ReplacementFolder(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace tvl::updater
