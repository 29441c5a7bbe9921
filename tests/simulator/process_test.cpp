// tavrinsim as a child process: the ready line, the endpoints file, a clean stop on SIGTERM
// and SIGINT, refusals of bad command lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/simulator/live_sim.h"

extern char** environ;

namespace tvl::sim {
namespace {

using namespace testing;

struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Starts the simulator program with its stdout on a pipe. The caller owns both results: it must
// reap the pid with WaitExit and close the descriptor.
Child Spawn(const std::vector<std::string>& args) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child, while the duplicate made on descriptor
    // 1 loses that flag and survives.
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> argv;
    std::string program = TVL_SIM_PROGRAM;
    argv.push_back(program.data());
    // argv needs writable char pointers, and they point into these strings, so the copy must live
    // until posix_spawn returns.
    std::vector<std::string> copy = args;
    for (auto& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    Child child;
    EXPECT_EQ(::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // With the parent's write end closed, the read end reports end of file once the child is gone,
    // which is what lets ReadUntil stop early.
    child.out = pipeFds[0];
    return child;
}

// Reads the child's stdout until `text` appears, the pipe closes or 30 s pass.
std::string ReadUntil(int fd, const std::string& text) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buf[256];
    while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll only leads back to the loop condition, so the deadline
        // is checked at least about every 200 ms.
        if (::poll(&p, 1, 200) <= 0) {
            continue;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Folds death by signal into the exit code as shells do: an unhandled SIGTERM (15) gives 143, so
// it can't pass for a clean 0.
int WaitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ProcessTest : public ::testing::TestWithParam<int> {};

TEST_P(ProcessTest, StartsServesAndStopsOnSignal) {
    TempDir dir;
    const auto endpoints = dir.path() / "ep.ini";
    Child child = Spawn({"--endpoints-out", endpoints.string(), "--seed", TVL_SIM_SEED_FILE,
                         "--config-port", "0", "--key", (dir.path() / "k.pem").string(),
                         "--update-key", (dir.path() / "update.pem").string()});
    // The endpoints file is read only after this line arrives, because the line is the sign that
    // the file is written and the ports are open.
    const std::string ready = ReadUntil(child.out, "\n");
    EXPECT_EQ(ready, "ready " + endpoints.string() + "\n");
    std::ifstream in(endpoints);
    std::stringstream text;
    text << in.rdbuf();
    const std::string ini = text.str();
    const std::size_t at = ini.find("configHost=127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << ini;
    const int port = std::atoi(ini.c_str() + at + 21);
    const HttpReply reply =
        Http(static_cast<std::uint16_t>(port), "GET", "/api/network/get_cfgserver");
    EXPECT_EQ(JsonOf(reply.body)["status"].asInt(), 0);
    // The update lists are signed with the key made there.
    EXPECT_NE(ini.find("\nupdatePublicKey="), std::string::npos) << ini;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "update.pem"));

    ::kill(child.pid, GetParam());
    // An exact match also proves that nothing else was printed since the ready line.
    EXPECT_EQ(ReadUntil(child.out, "stopped\n"), "stopped\n");
    EXPECT_EQ(WaitExit(child.pid), 0);
    ::close(child.out);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProcessTest, ::testing::Values(SIGTERM, SIGINT));

TEST(ProcessRefusalTest, BadCommandLinesAndSeedsEndWithAnError) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::string out = (dir.path() / "ep.ini").string();
    // Unusable command lines, among them a port above 65535, end with 2. Well-formed ones that
    // name a missing seed or a file that is no key end with 1.
    const Case cases[] = {
        {{}, 2},
        {{"--bogus", "1"}, 2},
        {{"--endpoints-out"}, 2},
        {{"--endpoints-out", out, "--config-port", "70000"}, 2},
        {{"--endpoints-out", out, "--seed", (dir.path() / "missing.json").string()}, 1},
        {{"--endpoints-out", out, "--update-key", TVL_SIM_SEED_FILE}, 1},
    };
    for (const Case& c : cases) {
        Child child = Spawn(c.args);
        // A child that prints nothing on stdout ends this read by exiting, which closes the pipe.
        ReadUntil(child.out, "\n");
        EXPECT_EQ(WaitExit(child.pid), c.code) << (c.args.empty() ? "" : c.args[0]);
        ::close(child.out);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace tvl::sim
