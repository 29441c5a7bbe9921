// The programs end before the first deletion: copies of a small stub under the three names (and
// look-alikes that must stay), the scan limited to this test's children.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "tests/uninstaller/fixture.h"
#include "uninstaller/procedure.h"

namespace tvl::uninstaller {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadText;
using testing::Put;
using testing::Sandbox;

// A running copy of the stub; killed and reaped at the end if still alive.
class Stub {
public:
    Stub(const fs::path& exe, const std::string& argv0, const fs::path& check,
         const fs::path& record, bool ignoreTerm) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::vector<const char*> argv = {argv0.c_str(), check.c_str(), record.c_str()};
            if (ignoreTerm) {
                argv.push_back("--ignore-term");
            }
            argv.push_back(nullptr);
            ::execv(exe.c_str(), const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(out[1]);
        char c = 0;
        EXPECT_EQ(::read(out[0], &c, 1), 1) << exe;  // its handler is in place
        ::close(out[0]);
    }
    ~Stub() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // "alive", "exit N" or "signal N" (reaps an ended process).
    std::string State() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            return "alive";
        }
        reaped_ = true;
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
    }
    // Waits for the end (the run has already returned, so no wait is long).
    std::string Ended() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Waits (without reaping) until the child has ended.
void WaitForExit(pid_t pid) {
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

bool HasExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
           info.si_pid == pid;
}

TEST(CloseRunningPrograms, TheThreeEndBeforeTheFirstDeletionOthersStay) {
    Sandbox box;
    const std::string stub = ReadText(TVL_PROC_STUB);
    box.Install(stub);
    fs::path dir = box.InstallFolder();
    auto copy = [&](const std::string& rel) {
        Put(box.Path(rel), stub);
        ::chmod(box.Path(rel).c_str(), 0755);
        return box.Path(rel);
    };
    fs::path check = box.DesktopShortcut();  // the first thing the run deletes
    auto rec = [&](const char* n) { return box.Path(std::string("rec-") + n); };

    Stub client(dir / "tavrinnet", "tavrinnet", check, rec("client"), false);
    Stub updater(dir / "TVLupd", "TVLupd", check, rec("updater"), true);  // ignores SIGTERM
    Stub rpc(dir / "TVLrpc", "TVLrpc", check, rec("rpc"), false);
    fs::path old = copy("old/tavrinnet");
    Stub replaced(old, "tavrinnet", check, rec("replaced"), false);
    fs::remove(old);  // an update replaced the file
    Stub longer(copy("bin/tavrinnet2"), "tavrinnet2", check, rec("longer"), false);
    Stub prefixed(copy("bin/xtavrinnet"), "xtavrinnet", check, rec("prefixed"), false);
    Stub posing(copy("bin/other"), "tavrinnet", check, rec("posing"), false);

    platform::VirtualClock clock;
    UninstallOptions options;
    options.kill.clock = &clock;
    options.kill.onlyPids =
        std::vector<pid_t>{client.pid(), updater.pid(),  rpc.pid(),    replaced.pid(),
                           longer.pid(), prefixed.pid(), posing.pid(), ::getpid()};
    // The clock moves only once what SIGTERM ends has ended, so SIGKILL is due for the updater
    // alone: first the client and the replaced client, then the updater's grace, then TVLrpc.
    std::atomic<bool> done{false};
    std::thread advancer([&] {
        auto advanceWhile = [&](const std::function<bool()>& more) {
            while (more()) {
                if (clock.waitForBlocked(1, std::chrono::milliseconds(20))) {
                    clock.advance(std::chrono::milliseconds(50));
                }
            }
        };
        WaitForExit(client.pid());
        WaitForExit(replaced.pid());
        advanceWhile([&] { return !HasExited(updater.pid()); });
        WaitForExit(rpc.pid());
        advanceWhile([&] { return !done; });
    });
    UninstallReport report = RunUninstall(PrepareUninstall(dir / "UnInstall"), options);
    done = true;
    advancer.join();
    EXPECT_TRUE(report.failures.ok()) << ::testing::PrintToString(report.failures.first());

    EXPECT_EQ(client.Ended(), "exit 0");
    EXPECT_EQ(rpc.Ended(), "exit 0");
    EXPECT_EQ(replaced.Ended(), "exit 0");
    EXPECT_EQ(updater.Ended(), "signal 9");
    for (const char* n : {"client", "rpc", "replaced"}) {
        EXPECT_EQ(ReadText(rec(n)), "files-present") << n;
    }
    EXPECT_EQ(longer.State(), "alive");
    EXPECT_EQ(prefixed.State(), "alive");
    EXPECT_EQ(posing.State(), "alive");
    EXPECT_FALSE(fs::exists(check));
}

}  // namespace
}  // namespace tvl::uninstaller
