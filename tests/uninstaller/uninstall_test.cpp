// The uninstall procedure in a sandbox: the main run's snapshot diff, the guard table, the
// symlink table and DeleteFolderTree's own rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/registry.h"
#include "tests/uninstaller/fixture.h"
#include "uninstaller/procedure.h"

namespace tvl::uninstaller {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::testing::CaseName;
using platform::testing::ReadText;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;
using testing::Compare;
using testing::Put;
using testing::Sandbox;

// The run an uninstaller at `ownPath` makes; no process is looked at but ours.
UninstallReport Uninstall(const fs::path& ownPath) {
    UninstallOptions options;
    // The list is set but empty, so no process is on it and none gets a signal, even if a real
    // client runs on the machine.
    options.kill.onlyPids = std::vector<pid_t>{};
    return RunUninstall(PrepareUninstall(ownPath), options);
}

// Holds after a complete run and also after one whose guard refused the installation part, since
// these places are cleared either way.
void ExpectShortcutsAndRegistryGone(const Sandbox& box) {
    // symlink_status() looks at the entry itself. A plain exists() follows links and would report
    // a link with a missing target as absent, hiding one that was left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.DesktopShortcut())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.MenuFolder())));
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.AppData())));
    EXPECT_FALSE(platform::RegKeyExists(Hive::LocalMachine, installer::kUninstallKey));
    EXPECT_FALSE(platform::RegKeyExists(Hive::LocalMachine, installer::kInstalledKey));
    // Asks for the value and not for the key: the Run key is shared with other programs, so only
    // the client's entry has to go.
    EXPECT_FALSE(platform::RegGetValue(Hive::LocalMachine, platform::kRunKey, "tavrinnet"));
    // Kept: the client's own autostart entry, its settings and the launch key.
    EXPECT_TRUE(platform::RegGetValue(Hive::CurrentUser, platform::kRunKey, "tavrinnet"));
    EXPECT_TRUE(fs::exists(box.Path("config/tavrinnet/tavrinnet.ini")));
    EXPECT_TRUE(platform::RegKeyExists(Hive::ClassesRoot, installer::kLaunchKey));
}

TEST(Uninstall, RemovesExactlyTheInstallationAndLeavesTheSurvivors) {
    Sandbox box;
    box.Install();
    auto before = box.Snapshot();
    UninstallReport report = Uninstall(box.InstallFolder() / "UnInstall");
    auto after = box.Snapshot();
    EXPECT_FALSE(report.refused);
    EXPECT_TRUE(report.failures.ok()) << ::testing::PrintToString(report.failures.first());

    testing::Diff diff = Compare(before, after);
    // Equality works in both directions: a path left behind fails the test just as one deleted too
    // much does.
    EXPECT_EQ(diff.removed, testing::ExpectedRemoved(before));
    EXPECT_TRUE(diff.added.empty()) << ::testing::PrintToString(diff.added);
    // Only the machine hive is rewritten (its keys go).
    EXPECT_EQ(diff.changed, (std::set<std::string>{"machine/var/lib/tavrinnet/registry/hklm.reg"}));
    EXPECT_TRUE(diff.removed.contains("machine/opt/tavrinnet/UnInstall"));
    EXPECT_TRUE(diff.removed.contains("machine/opt/tavrinnet"));  // left empty, so removed
    ExpectShortcutsAndRegistryGone(box);
}

// Nothing is installed here, so the run finds its files and keys missing. That must count as
// success, and looking for a key must not leave a new registry file behind.
TEST(Uninstall, KeysAreNotCreatedOnlyToBeDeleted) {
    Sandbox box;
    auto before = box.Snapshot();
    UninstallReport report = Uninstall(box.InstallFolder() / "UnInstall");
    EXPECT_TRUE(report.failures.ok());
    testing::Diff diff = Compare(before, box.Snapshot());
    EXPECT_TRUE(diff.added.empty()) << ::testing::PrintToString(diff.added);
    EXPECT_TRUE(diff.removed.empty());
}

TEST(Uninstall, WebFileListAndInstallLogNamesAreDeletedAndEmptiedFoldersGo) {
    Sandbox box;
    box.Install();
    fs::path dir = box.InstallFolder();
    // The names in the first two sections are deleted; an entry under any other heading, here
    // kept.txt, is not.
    Put(dir / "webFileList.ini",
        "[DefaultList]\r\nres\\a.png=1\r\n[MustList]\r\nres\\b.png=1\r\n[Other]\r\nkept.txt=1\r\n");
    Put(dir / "res/a.png", "a");
    Put(dir / "res/b.png", "b");
    Put(dir / "kept.txt", "k");
    DeleteReport report;
    // Called directly, so neither the guard nor the closing of programs takes part. The caller
    // alone answers for `dir` being the right folder.
    DeleteInstalledFiles(dir, report);
    EXPECT_TRUE(report.ok());
    EXPECT_FALSE(fs::exists(dir / "res"));      // both names gone, the folder left empty
    EXPECT_FALSE(fs::exists(dir / "skin"));     // Install.log's sub-folder entry
    EXPECT_TRUE(fs::exists(dir / "kept.txt"));  // named by no list
    // Neither list names this file, so its removal comes from DeleteInstalledFiles() itself.
    EXPECT_FALSE(fs::exists(dir / "config.ini"));
    EXPECT_FALSE(fs::exists(dir / "UnInstall"));  // Install.log names it; no keep given
}

// --- The guard: the installation part runs only in the recorded installation folder.

struct GuardCase {
    // Goes through CaseName into the name of the test, where gtest accepts only letters, digits
    // and underscores.
    std::string name;
    // Returns the uninstaller's path after changing the sandbox.
    std::function<fs::path(Sandbox&)> arrange;
    std::string reason;  // part of the refusal
};

// The copy is not started. Its path is what counts, because the test hands that path to
// PrepareUninstall() itself.
void PutCopy(const fs::path& file) {
    Put(file, "#!/bin/sh\n");
    ::chmod(file.c_str(), 0755);
}

// Replaces UninstallString alone. The "path" value written by Sandbox::Install() goes on naming
// the real folder unless a case clears it too.
void Record(const std::string& uninstallString) {
    platform::RegSetString(Hive::LocalMachine, installer::kUninstallKey, "UninstallString",
                           uninstallString);
}

const GuardCase kGuardCases[] = {
    {"RecordedEmpty",
     [](Sandbox& b) {
         // Both records are emptied, because the guard can still find the folder through "path"
         // when UninstallString is of no use.
         Record("");
         platform::RegSetString(Hive::LocalMachine, installer::kInstalledKey, "path", "");
         return b.InstallFolder() / "UnInstall";
     },
     "no installation is recorded"},
    {"RecordedRoot",
     [](Sandbox& b) {
         // The folder part of this record is "/", which is not where the uninstaller lies.
         Record("/UnInstall");
         return b.InstallFolder() / "UnInstall";
     },
     "is not the own folder"},
    {"MachineRoot",
     [](Sandbox& b) {
         // Record and own folder agree here, so only the rule about the machine root can refuse.
         // The root does not count as being inside itself.
         PutCopy(b.Machine("UnInstall"));
         Put(b.Machine("config.ini"), "root's");
         Record(b.Machine("UnInstall").string());
         return b.Machine("UnInstall");
     },
     "not inside the machine root"},
    {"OutsideMachineRoot",
     [](Sandbox& b) {
         // They agree again, but this folder lies beside `machine` in the sandbox and not below
         // it.
         PutCopy(b.Path("elsewhere/UnInstall"));
         Put(b.Path("elsewhere/config.ini"), "x");
         Record(b.Path("elsewhere/UnInstall").string());
         return b.Path("elsewhere/UnInstall");
     },
     "not inside the machine root"},
    {"RecordedIsAnotherFolder",
     [](Sandbox& b) {
         // The other folder is created so that the mismatch, and not a missing folder, is the
         // reason for the refusal.
         fs::create_directories(b.Machine("opt/other"));
         Record(b.Machine("opt/other/UnInstall").string());
         return b.InstallFolder() / "UnInstall";
     },
     "is not the own folder"},
    {"OwnFolderIsALink",
     [](Sandbox& b) {
         // The record and the own path match as text, and the link leads to the real installation.
         // It is refused all the same, and the files behind the link must stay.
         fs::create_directory_symlink(b.InstallFolder(), b.Machine("opt/link"));
         Record(b.Machine("opt/link/UnInstall").string());
         return b.Machine("opt/link/UnInstall");
     },
     "a symbolic link"},
    {"StrayCopyInDownloads",
     [](Sandbox& b) {
         // The record stays as Install() wrote it; only the uninstaller runs from elsewhere, among
         // files whose names the procedure would delete in an installation folder.
         fs::path dl = b.Machine("home/user/Downloads");
         PutCopy(dl / "UnInstall");
         Put(dl / "config.ini", "mine");
         Put(dl / "log.txt", "mine");
         Put(dl / "cache/photo.jpg", "mine");
         return dl / "UnInstall";
     },
     "is not the own folder"},
    {"OwnFolderHoldsTheHome",
     [](Sandbox& b) {
         // Recorded and inside the machine root, so the earlier rules have nothing against it. The
         // test sets HOME to machine/home/user, one level below, and emptying this folder would
         // take the user's home with it.
         fs::path own = b.Machine("home");
         PutCopy(own / "UnInstall");
         Record((own / "UnInstall").string());
         return own / "UnInstall";
     },
     "holds the home folder"},
};

class GuardTable : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTable, InstallationPartSkippedShortcutsAndRegistryStillGo) {
    Sandbox box;
    box.Install();
    // The home is moved below the machine root so that OwnFolderHoldsTheHome can put it inside the
    // own folder. HOME has to be set before PrepareUninstall(), which is where the guard decides.
    fs::create_directories(box.Machine("home/user"));
    ScopedEnv home("HOME", box.Machine("home/user").string());
    // Runs after Install(), because the cases overwrite records and files which that call has
    // written.
    fs::path own = GetParam().arrange(box);

    // Preparing and running are separate calls here, so the guard's verdict can be read, and the
    // snapshot taken, before anything is deleted.
    UninstallPlan plan = PrepareUninstall(own);
    EXPECT_FALSE(plan.guard.passed);
    EXPECT_NE(plan.guard.reason.find(GetParam().reason), std::string::npos) << plan.guard.reason;

    // Taken after the case has arranged its files, so that their loss would show in the difference
    // as well.
    auto before = box.Snapshot();
    UninstallOptions options;
    options.kill.onlyPids = std::vector<pid_t>{};
    RunUninstall(plan, options);
    testing::Diff diff = Compare(before, box.Snapshot());
    // Nothing of the machine root but the autostart entry, and nothing outside, is removed.
    std::set<std::string> allowed = testing::Below(before, "desktop/TavrinWiFi助手.desktop");
    // Together these are the places of ExpectedRemoved() without machine/opt/tavrinnet. The
    // equality below also demands that each of them really goes, so a refusal may not skip too
    // much.
    allowed.merge(testing::Below(before, "data/applications/TavrinWiFi助手"));
    allowed.merge(testing::Below(before, "appdata/tavrinnet"));
    allowed.merge(testing::Below(before, "machine/etc/xdg/autostart/tavrinnet.desktop"));
    EXPECT_EQ(diff.removed, allowed);
    EXPECT_TRUE(fs::exists(own));
    ExpectShortcutsAndRegistryGone(box);
}

INSTANTIATE_TEST_SUITE_P(Folders, GuardTable, ::testing::ValuesIn(kGuardCases),
                         CaseName<GuardCase>);

TEST(Guard, PassesForTheRecordedFolderEitherWay) {
    Sandbox box;
    box.Install();
    EXPECT_TRUE(PrepareUninstall(box.InstallFolder() / "UnInstall").guard.passed);
    // Drops the key with UninstallString, which leaves the "path" value as the only record. The
    // guard must reach the same folder from it.
    platform::RegDeleteTree(Hive::LocalMachine, installer::kUninstallKey);
    GuardResult byPath = PrepareUninstall(box.InstallFolder() / "UnInstall").guard;
    EXPECT_TRUE(byPath.passed) << byPath.reason;
    EXPECT_EQ(byPath.folder, box.InstallFolder());
}

// --- Links: removed as links, never followed; hostile names refused.

struct LinkCase {
    std::string name;
    std::function<void(Sandbox&)> arrange;
    // Empty when the case makes no claim about a link; the test then checks only that the targets
    // stay.
    std::string linkGone;  // sandbox-relative path of the link that must be gone
};

const LinkCase kLinkCases[] = {
    {"CacheIsALinkToTheSentinel",
     [](Sandbox& b) {
         // The real folder has to go first, as a link cannot be created over an existing entry.
         // The uninstaller clears `cache` with all its levels, so following the link would empty
         // the sentinel folder.
         fs::remove_all(b.InstallFolder() / "cache");
         fs::create_directory_symlink(b.Outside("sentinel"), b.InstallFolder() / "cache");
     },
     "machine/opt/tavrinnet/cache"},
    {"InstallLogEntryIsALinkOutside",
     [](Sandbox& b) {
         // The log names the link itself, so `evil` goes while the file it points to stays.
         fs::create_symlink(b.Outside("s"), b.InstallFolder() / "evil");
         Put(b.InstallFolder() / "Install.log", "evil\r\n");
     },
     "machine/opt/tavrinnet/evil"},
    {"InstallLogFolderOnTheWayIsALink",
     [](Sandbox& b) {
         // Here the link is in the middle of the entry: sub\keep.txt would lead to
         // outside/sentinel/keep.txt. That file must stay; what becomes of `sub` is left open,
         // hence the empty last field.
         fs::create_directory_symlink(b.Outside("sentinel"), b.InstallFolder() / "sub");
         Put(b.InstallFolder() / "Install.log", "sub\\keep.txt\r\n");
     },
     ""},
    {"InstallLogClimbsOut",
     [](Sandbox& b) {
         // Four ways out: a relative climb, an absolute path, a climb behind a folder name and a
         // drive letter. From machine/opt/tavrinnet three steps up reach the sandbox root, so the
         // first entry would hit outside/s. In the third, one more step up cancels the leading
         // `a`.
         fs::path s = b.Outside("s");
         Put(b.InstallFolder() / "Install.log", "../../../outside/s\r\n" + s.string() +
                                                    "\r\na\\..\\..\\..\\..\\outside\\s\r\n"
                                                    "C:\\outside\\s\r\n");
     },
     ""},
    {"WorkingFolderHoldsALinkOutside",
     [](Sandbox& b) {
         // The working folder is real and the link lies inside it, so the recursion meets the link
         // on its way and has to remove it without going in.
         fs::create_directory_symlink(b.Outside("sentinel"), b.InstallFolder() / "updateTemp/link");
     },
     "machine/opt/tavrinnet/updateTemp/link"},
    {"PerUserFolderIsALink",
     [](Sandbox& b) {
         // The link stands in the place where the deletion starts, so the rule must hold for the
         // starting folder and not just for entries found below it.
         fs::remove_all(b.AppData());
         fs::create_directory_symlink(b.Outside("sentinel"), b.AppData());
     },
     "appdata/tavrinnet"},
    {"PerUserFolderHoldsALink",
     [](Sandbox& b) { fs::create_directory_symlink(b.Outside("sentinel"), b.AppData() / "lnk"); },
     "appdata/tavrinnet/lnk"},
    {"MenuFolderIsALink",
     [](Sandbox& b) {
         // The same for the menu folder, which holds the shortcuts and is removed as a whole.
         fs::remove_all(b.MenuFolder());
         fs::create_directory_symlink(b.Outside("sentinel"), b.MenuFolder());
     },
     "data/applications/TavrinWiFi助手"},
};

class LinkTable : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTable, LinksGoTargetsStay) {
    Sandbox box;
    box.Install();
    GetParam().arrange(box);
    // Taken after the case is arranged and compared as a tree, so an entry added to `outside`
    // fails the test as well as one deleted from it.
    auto outside = installer::testing::SnapshotTree(box.Path("outside"));
    UninstallReport report = Uninstall(box.InstallFolder() / "UnInstall");
    EXPECT_EQ(installer::testing::SnapshotTree(box.Path("outside")), outside);
    // Reading the two files pins their text too, whatever the descriptions in a snapshot cover.
    EXPECT_EQ(ReadText(box.Outside("s")), "sentinel file");
    EXPECT_EQ(ReadText(box.Outside("sentinel/keep.txt")), "keep");
    if (!GetParam().linkGone.empty()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(box.Path(GetParam().linkGone))));
    }
    ExpectShortcutsAndRegistryGone(box);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTable, ::testing::ValuesIn(kLinkCases), CaseName<LinkCase>);

// --- DeleteFolderTree on its own.

TEST(DeleteFolderTree, MissingFolderIsSkippedAndTrue) {
    TempDir dir;
    DeleteReport report;
    // The goal, no such folder, is already reached, so the answer is true and nothing is recorded.
    EXPECT_TRUE(DeleteFolderTree(dir / "none", report));
    EXPECT_TRUE(report.ok());
}

TEST(DeleteFolderTree, KeepsItsOwnFileAndTheFolderOnTheWay) {
    TempDir dir;
    Put(dir / "t/a/self", "me");
    Put(dir / "t/a/other", "x");
    Put(dir / "t/b/c/d", "x");
    // Gives the same file a second name outside the tree. The identity is read through that name,
    // so the file in t/a is recognised by what it is and not by its path.
    fs::create_hard_link(dir / "t/a/self", dir / "self-elsewhere");
    DeleteReport report;
    // False means that the folder is still there, not that something went wrong: `t` and `t/a`
    // have to stay to hold the kept file, while the branch `t/b` goes completely.
    EXPECT_FALSE(DeleteFolderTree(dir / "t", report, IdentityOf(dir / "self-elsewhere")));
    EXPECT_TRUE(report.ok());  // kept on purpose, not a failure
    EXPECT_TRUE(fs::exists(dir / "t/a/self"));
    EXPECT_FALSE(fs::exists(dir / "t/a/other"));
    EXPECT_FALSE(fs::exists(dir / "t/b"));
}

TEST(DeleteFolderTree, WhatCannotBeRemovedIsReported) {
    if (::geteuid() == 0) {
        // Root ignores the folder's permissions: drop to nobody in a child for this one.
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        // Deleting a file needs write permission on the folder that holds it. `locked` gets 0555,
        // so its file can be listed but not removed, while `t` gets 0777, so `free` can go.
        Put(dir / "t/locked/f", "x");
        Put(dir / "t/free", "x");
        ::chmod((dir / "t").c_str(), 0777);
        ::chmod((dir / "t/locked").c_str(), 0555);
        // Giving up root cannot be undone, so it happens in a child and the test process keeps its
        // rights. The child leaves through _exit(), which runs no destructors, so the folder is
        // still there for the parent's checks.
        pid_t pid = ::fork();
        if (pid == 0) {
            // Group before user, as the right to change the group is lost with the user. The code
            // 9 tells a failed drop from a failed check, which gives 1.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(9);
            }
            DeleteReport report;
            bool gone = DeleteFolderTree(dir / "t", report);
            // Exactly one entry is expected: the file that could not be deleted, not also the
            // folders that remain because of it. The report exists only in the child's memory, so
            // the verdict travels back as the exit status.
            bool named =
                report.count() == 1 && report.first()[0].find("locked/f") != std::string::npos;
            ::_exit(!gone && named ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The status is read only after a normal exit; a child ended by a signal counts as a
        // failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(fs::exists(dir / "t/locked/f"));
        EXPECT_FALSE(fs::exists(dir / "t/free"));
        return;
    }
    GTEST_SKIP() << "needs root to drop to another user";
}

}  // namespace
}  // namespace tvl::uninstaller
