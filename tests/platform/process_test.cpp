#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/shell_open.h"
#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::ReadText;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteText;

// Blocks until a process that is not our child has ended (pidfd readable).
void WaitForExit(pid_t pid) {
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return;  // already gone
    }
    struct pollfd p {
        fd, POLLIN, 0
    };
    ::poll(&p, 1, 20000);
    ::close(fd);
}

// A script that records what it was given.
void WriteRecorder(const std::filesystem::path& path, const std::filesystem::path& out) {
    WriteText(path,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > '" +
                  out.string() +
                  "/argv'\n"
                  "pwd > '" +
                  out.string() +
                  "/cwd'\n"
                  "ls -l /proc/$$/fd > '" +
                  out.string() +
                  "/fds'\n"
                  "id -u > '" +
                  out.string() + "/uid'\n");
    ::chmod(path.c_str(), 0755);
}

TEST(StartProgram, PassesArgumentsVerbatimInItsFolderWithoutOurDescriptors) {
    TempDir dir;
    WriteRecorder(dir / "rec", dir.path());
    std::filesystem::create_directory(dir / "work");
    WriteText(dir / "leak-marker", "");
    int leaked = ::open((dir / "leak-marker").c_str(), O_RDONLY);  // not close-on-exec
    StartOptions options;
    options.workingDir = dir / "work";
    StartResult r = StartProgram((dir / "rec").string(),
                                 {"a b", "$HOME", "`id`", "\"q\"", "back\\slash", ""}, options);
    ASSERT_TRUE(r) << r.error;
    WaitForExit(r.pid);
    ::close(leaked);
    EXPECT_EQ(ReadText(dir / "argv"), "a b\n$HOME\n`id`\n\"q\"\nback\\slash\n\n");
    EXPECT_EQ(ReadText(dir / "cwd"), (dir / "work").string() + "\n");
    std::string fds = ReadText(dir / "fds");
    EXPECT_NE(fds.find("0 -> /dev/null"), std::string::npos) << fds;
    EXPECT_EQ(fds.find("leak-marker"), std::string::npos) << fds;
    // The middle process is reaped: no child of ours is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(StartProgram, NullOutputKeepsNoneOfOurDescriptors) {
    TempDir dir;
    WriteRecorder(dir / "rec", dir.path());
    StartOptions options;
    options.nullOutput = true;
    StartResult r = StartProgram((dir / "rec").string(), {}, options);
    ASSERT_TRUE(r) << r.error;
    WaitForExit(r.pid);
    const std::string fds = ReadText(dir / "fds");
    for (const char* fd : {"0 -> /dev/null", "1 -> /dev/null", "2 -> /dev/null"}) {
        EXPECT_NE(fds.find(fd), std::string::npos) << fds;
    }
}

TEST(StartProgram, FailuresAreReported) {
    TempDir dir;
    EXPECT_EQ(StartProgram((dir / "missing").string(), {}).error, ENOENT);
    StartOptions options;
    options.workingDir = dir / "no-such-folder";
    EXPECT_EQ(StartProgram("/bin/true", {}, options).error, ENOENT);
    ScopedEnv path("PATH", dir.path().string());
    EXPECT_EQ(StartProgram("not-there", {}).error, ENOENT);
}

TEST(StartProgram, DropsToTheGivenUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    WriteRecorder(dir / "rec", dir.path());
    StartOptions options;
    options.user = UserIdentity{65534, 65534, "", {}};
    StartResult r = StartProgram((dir / "rec").string(), {}, options);
    ASSERT_TRUE(r) << r.error;
    WaitForExit(r.pid);
    EXPECT_EQ(ReadText(dir / "uid"), "65534\n");
}

TEST(OpenWebAddress, OnlyWebAddressesReachXdgOpenAsOneArgument) {
    TempDir dir;
    WriteRecorder(dir / "xdg-open", dir.path());
    ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
    StartResult r = OpenWebAddress("https://www.tavrin.example/a b");
    EXPECT_EQ(r.error, EINVAL);  // a space
    r = OpenWebAddress("https://www.tavrin.example/x?a=1&b=$(id)");
    ASSERT_TRUE(r) << r.error;
    WaitForExit(r.pid);
    EXPECT_EQ(ReadText(dir / "argv"), "https://www.tavrin.example/x?a=1&b=$(id)\n");
}

struct AddressCase {
    const char* name;
    const char* url;
    bool web;
};

class IsWebAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IsWebAddressTest, Decides) {
    EXPECT_EQ(IsWebAddress(GetParam().url), GetParam().web);
}

INSTANTIATE_TEST_SUITE_P(Table, IsWebAddressTest,
                         ::testing::Values(AddressCase{"Http", "http://a.example/", true},
                                           AddressCase{"HttpsUpper", "HTTPS://a.example", true},
                                           AddressCase{"File", "file:///etc/passwd", false},
                                           AddressCase{"Relative", "/usr/bin/id", false},
                                           AddressCase{"Option", "--help", false},
                                           AddressCase{"NoHost", "http:///x", false},
                                           AddressCase{"SchemeOnly", "http://", false},
                                           AddressCase{"Javascript", "javascript:alert(1)", false},
                                           AddressCase{"Newline", "http://a.example/\nx", false},
                                           AddressCase{"Empty", "", false}),
                         testing::CaseName<AddressCase>);

TEST(SiteAddress, KeepsSchemeHostAndPortOnly) {
    const struct {
        const char* site;
        const char* address;
    } cases[] = {
        {"http://www.tavrin.example/help",
         "http://www.tavrin.example/tavrinnet/pc/help/index.html"},
        {"HTTPS://h.example:8443/a/b?c#d", "HTTPS://h.example:8443/tavrinnet/pc/help/index.html"},
        {"http://127.0.0.1:41000", "http://127.0.0.1:41000/tavrinnet/pc/help/index.html"},
        {"http://h.example?x=/y", "http://h.example/tavrinnet/pc/help/index.html"},
        {"file:///etc/passwd", ""},
        {"www.tavrin.example", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SiteAddress(c.site, "/tavrinnet/pc/help/index.html"), c.address) << c.site;
    }
}

// Processes with chosen executable names: copies of /bin/sh that wait on a pipe.
class NamedProcess {
public:
    NamedProcess(const std::filesystem::path& exe, bool ignoreTerm) {
        std::filesystem::copy_file("/bin/sh", exe,
                                   std::filesystem::copy_options::overwrite_existing);
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::string script = std::string(ignoreTerm ? "trap '' TERM; " : "") + "echo r; read x";
            ::execl(exe.c_str(), exe.c_str(), "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        char c = 0;
        EXPECT_EQ(::read(out[0], &c, 1), 1);  // the trap is in place
        ::close(out[0]);
    }
    ~NamedProcess() {
        ::close(stdin_);
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The signal that ended it, 0 when still running.
    int endedBy() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) {
            return 0;
        }
        reaped_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    bool reaped_ = false;
};

TEST(KillProcessByName, EndsExactlyTheNamedProgramsAlsoWhenTheirFileWasReplaced) {
    TempDir dir;
    NamedProcess target(dir / "tvl-target", false);
    NamedProcess longer(dir / "tvl-target2", false);
    NamedProcess shorter(dir / "tvl-targe", false);
    std::filesystem::create_directory(dir / "old");
    NamedProcess replaced(dir / "old/tvl-target", false);
    std::filesystem::remove(dir / "old/tvl-target");  // as an update does
    EXPECT_EQ(ExecutableName(replaced.pid()), "tvl-target (deleted)");
    std::vector<pid_t> pids = {target.pid(), longer.pid(), shorter.pid(), replaced.pid(),
                               ::getpid()};

    VirtualClock clock;
    KillOptions options;
    options.clock = &clock;
    options.onlyPids = pids;
    EXPECT_EQ(FindProcessesByName("tvl-target", pids),
              (std::vector<pid_t>{target.pid(), replaced.pid()}));
    // Time moves only once both have ended from SIGTERM, so SIGKILL is never due.
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        WaitForExit(target.pid());
        WaitForExit(replaced.pid());
        while (!done) {
            if (clock.waitForBlocked(1, std::chrono::milliseconds(20))) {
                clock.advance(std::chrono::milliseconds(50));
            }
        }
    });
    EXPECT_EQ(KillProcessByName("tvl-target", options), 2);
    done = true;
    advancer.join();
    EXPECT_EQ(target.endedBy(), SIGTERM);
    EXPECT_EQ(replaced.endedBy(), SIGTERM);
    EXPECT_EQ(longer.endedBy(), 0);
    EXPECT_EQ(shorter.endedBy(), 0);
}

TEST(KillProcessByName, NeverItself) {
    std::string self = ExecutableName(::getpid());
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(FindProcessesByName(self, std::vector<pid_t>{::getpid()}).empty());
    EXPECT_TRUE(FindProcessesByName("").empty());
}

TEST(KillProcessByName, KillsWhatIgnoresTermAfterTwoSecondsOnTheClock) {
    TempDir dir;
    NamedProcess stubborn(dir / "tvl-stubborn", true);
    VirtualClock clock;
    KillOptions options;
    options.clock = &clock;
    options.onlyPids = std::vector<pid_t>{stubborn.pid()};
    int signalled = 0;
    std::thread killer([&] { signalled = KillProcessByName("tvl-stubborn", options); });
    ASSERT_TRUE(clock.waitForBlocked(1));
    clock.advance(std::chrono::milliseconds(1900));
    ASSERT_TRUE(clock.waitForBlocked(1));
    EXPECT_EQ(stubborn.endedBy(), 0);  // SIGTERM ignored, grace not over
    clock.advance(std::chrono::milliseconds(100));
    killer.join();
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(stubborn.endedBy(), SIGKILL);
}

}  // namespace
}  // namespace tvl::platform
