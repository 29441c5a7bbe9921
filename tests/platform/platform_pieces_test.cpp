#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "platform/md5.h"
#include "platform/run_as_user.h"
#include "platform/version_note.h"
#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteText;

struct Md5Case {
    const char* name;
    std::string data;
    const char* hex;
};

class Md5Test : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Test, KnownDigests) {
    EXPECT_EQ(Md5Hex(GetParam().data), GetParam().hex);
    TempDir dir;
    WriteText(dir / "f", GetParam().data);
    EXPECT_EQ(Md5HexOfFile(dir / "f"), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Test,
    ::testing::Values(Md5Case{"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
                      Md5Case{"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
                      Md5Case{"Big", std::string(200000, 'a'), "561b1994f6baacd6e5eaf4baaa12849f"}),
    testing::CaseName<Md5Case>);

TEST(Md5, MissingFile) {
    EXPECT_FALSE(Md5HexOfFile("/nonexistent/file"));
}

TEST(VersionNote, OurProgramCarriesTheProductVersionAndOthersNone) {
    EXPECT_EQ(GetVersionText("/proc/self/exe"), TVL_TEST_PRODUCT_VERSION);
    EXPECT_EQ(GetVersionText("/bin/sh"), std::nullopt);
    TempDir dir;
    WriteText(dir / "text", "#!/bin/sh\n");
    EXPECT_EQ(GetVersionText(dir / "text"), std::nullopt);
    EXPECT_EQ(GetVersionText(dir / "missing"), std::nullopt);
}

TEST(VersionNote, DamagedCopiesNeverCrashTheParser) {
    std::string self = testing::ReadText("/proc/self/exe");
    ASSERT_EQ(ParseVersionNote(self), TVL_TEST_PRODUCT_VERSION);
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{10}, std::size_t{63}, self.size() / 2, self.size() - 1}) {
        ParseVersionNote(std::string_view(self).substr(0, cut));
    }
    std::string flipped = self;
    flipped[40] = '\xff';  // section table offset
    EXPECT_EQ(ParseVersionNote(flipped), std::nullopt);
}

TEST(FileLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempDir dir;
    std::filesystem::path path = dir / "locks/install.lock";
    std::optional<FileLock> first = FileLock::TryAcquire(path);
    ASSERT_TRUE(first);
    EXPECT_NE(::fcntl(first->fd(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_FALSE(FileLock::TryAcquire(path));
    first.reset();
    EXPECT_TRUE(FileLock::TryAcquire(path));
}

TEST(FileLock, PlacesFollowTheEnvironment) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
    ScopedEnv root("TAVRINNET_MACHINE_ROOT", (dir / "machine").string());
    EXPECT_EQ(UserLockPath("tavrinnet.lock"), dir / "run/tavrinnet.lock");
    EXPECT_EQ(MachineLockPath("install.lock"), dir / "machine/run/lock/tavrinnet/install.lock");
}

TEST(RunAsUser, StepRunsWithTheUsersIdsAndReportsItsResult) {
    EXPECT_EQ(RunAsUser(CurrentUser(), [] { return 7; }), 7);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    UserIdentity nobody{65534, 65534, "", {}};
    EXPECT_EQ(
        RunAsUser(nobody,
                  [] {
                      return ::getuid() == 65534 && ::getgid() == 65534 && ::geteuid() == 65534 ? 0
                                                                                                : 1;
                  }),
        0);
}

TEST(DesktopUserOfRoot, SudoThenPkexec) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    ScopedEnv sudo("SUDO_UID", "65534");
    ScopedEnv pkexec("PKEXEC_UID", "1234");
    std::optional<UserIdentity> user = DesktopUserOfRoot();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, 65534u);
    ScopedEnv noSudo("SUDO_UID", std::nullopt);
    user = DesktopUserOfRoot();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid, 1234u);
    ScopedEnv noPkexec("PKEXEC_UID", std::nullopt);
    EXPECT_FALSE(DesktopUserOfRoot());
    ScopedEnv rootItself("SUDO_UID", "0");
    EXPECT_FALSE(DesktopUserOfRoot());
    ScopedEnv garbage("SUDO_UID", "12x");
    EXPECT_FALSE(DesktopUserOfRoot());
}

}  // namespace
}  // namespace tvl::platform
