// The client's start-up: its pure steps, and the program itself, black-box, on the headless
// display (TAVRINNET_DISPLAY=headless) in the test's sandbox.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/app/startup.h"
#include "client/core/client_context.h"
#include "client/ui/pack/hsf_writer.h"
#include "platform/folders.h"
#include "platform/single_instance.h"
#include "tests/support/temp_dir.h"

namespace tvl::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- pure steps ----

TEST(StartupArguments, HelpAndVersionOthersIgnored) {
    struct Case {
        std::vector<const char*> argv;
        bool help;
        bool version;
    };
    // An option counts at any position after the program name, as "--version" does behind two
    // unknown words, and it must match in full: "--helpme" sets neither flag.
    const Case cases[] = {
        {{"tavrinnet"}, false, false},
        {{"tavrinnet", "--help"}, true, false},
        {{"tavrinnet", "-V"}, false, true},
        {{"tavrinnet", "first", "--verbose", "--version"}, false, true},
        {{"tavrinnet", "--helpme"}, false, false},
    };
    for (const Case& c : cases) {
        // The vector ends without the null pointer that main's argv has, so the parser has to stop
        // at the count it is given.
        const Arguments a = ParseArguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(a.help, c.help) << c.argv.back();
        EXPECT_EQ(a.version, c.version) << c.argv.back();
    }
}

TEST(StartupCentring, CentredOnTheWorkAreaAndKeptInside) {
    struct Case {
        ui::Rect area;
        std::vector<int> expected;  // left, top, right, bottom
    };
    // The window is 1000 by 702 throughout. On 1280 by 800 the left edge is (1280 - 1000) / 2 =
    // 140 and the top (800 - 702) / 2 = 49. Below the panel the spare height is 1053 - 702 = 351,
    // whose half is cut to 175, so the top is 27 + 175 = 202. With 600 rows the centred top would
    // be -51, and it is held at the area's top, 0.
    const Case cases[] = {
        {{0, 0, 1280, 800}, {140, 49, 1140, 751}},
        {{0, 27, 1920, 1080}, {460, 202, 1460, 904}},     // a top panel
        {{1280, 0, 2560, 1024}, {1420, 161, 2420, 863}},  // the second monitor
        {{0, 0, 1024, 600}, {12, 0, 1012, 702}},          // too low: the top stays on screen
        {{100, 50, 900, 600}, {100, 50, 1100, 752}},      // too small: the top left corner shows
    };
    for (const Case& c : cases) {
        const ui::Rect r = CentreInWorkArea(ui::Rect{0, 0, 1000, 702}, c.area);
        EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), c.expected);
    }
}

// Takes one file through each state CheckPack tells apart: absent, unreadable as a pack, a valid
// pack without index.html, and a good pack. A result that tests true holds the error text; one
// that tests false means the pack was accepted.
TEST(StartupPack, MissingDamagedOrWithoutTheMainPage) {
    test::TempDir dir;
    std::unique_ptr<ui::CXMLDocument> pack;
    const fs::path file = dir / "tavrinnet.hsf";
    auto error = CheckPack(file, pack);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(file.string()), std::string::npos);
    EXPECT_NE(error->find("missing"), std::string::npos);

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // CheckPack opens it. The two later writes rely on the same.
    std::ofstream(file) << "not a pack";
    error = CheckPack(file, pack);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("damaged"), std::string::npos);

    ui::PackBuilder other;
    other.addFile("login.html", "<html></html>");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << other.build();
    error = CheckPack(file, pack);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("index.html"), std::string::npos);
    // After three refusals the output pointer is still null: a pack that parses but lacks the main
    // page is not handed out.
    EXPECT_EQ(pack, nullptr);

    ui::PackBuilder good;
    good.addFile("index.html", "<html></html>");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << good.build();
    EXPECT_FALSE(CheckPack(file, pack));
    EXPECT_NE(pack, nullptr);
}

// ---- the program ----

class ClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = platform::ProgramDir();  // the sandbox's program folder
        fs::create_directories(program_);
        // Copied afresh for each test, because NoPackExitsOneWithoutAWindow deletes the pack from
        // the program folder, which is not part of dir_.
        fs::copy_file(TVL_UI_PACK_FILE, program_ / "tavrinnet.hsf",
                      fs::copy_options::overwrite_existing);
        log_ = dir_ / "client.log";
        // Every service host refuses at once; the radio has no adapter.
        WriteEndpoints("http://127.0.0.1:1/generate_204");
    }
    // Kills the clients a test left behind, for instance after a failed ASSERT. Wait takes a pid
    // off the list once it has reaped it, so a number the system may have given to another process
    // is not signalled here.
    void TearDown() override {
        for (pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Rewrites the whole file at a fixed path. A client gets that path from Start through its
    // environment, so a test that wants another probe address has to call this before Start.
    void WriteEndpoints(const std::string& probeUrl) {
        endpoints_ = dir_ / "endpoints.ini";
        std::ofstream(endpoints_, std::ios::trunc)
            << "[endpoints]\naccountHost=127.0.0.1:1\nnetworkHost=127.0.0.1:1\n"
               "billingHost=127.0.0.1:1\nanalyticsHost=127.0.0.1:1\nconfigHost=127.0.0.1:1\n"
               "probeUrl="
            << probeUrl << "\nwlanBackend=sim:" << (dir_ / "no-radio.json").string() << "\n";
    }
    void FakeUpdater() {
        const fs::path updater = program_ / "TVLupd";
        // The script appends its arguments, then a listing of the shell's own open descriptors ($$
        // is the shell's pid), then "done". As "done" comes last, a reader that has seen it knows
        // the listing is complete. Appending keeps the trace of a second run beside the first.
        std::ofstream(updater) << "#!/bin/sh\n"
                                  "{ echo \"started $*\"; ls -l /proc/$$/fd; echo done; } >> \""
                               << (dir_ / "updater.txt").string() << "\"\n";
        // A new file has no execute permission, and without it the client could not run the
        // script.
        fs::permissions(updater, fs::perms::owner_all);
    }

    // Starts the client; its stderr goes to `stderr_`.
    pid_t Start() {
        // The variables are set after the fork, in the child alone, so the test process keeps its
        // own environment.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("TAVRINNET_DISPLAY", "headless", 1);
            ::setenv("TAVRINNET_ENDPOINTS", endpoints_.c_str(), 1);
            ::setenv("TAVRINNET_LOG_FILE", log_.c_str(), 1);
            ::setenv("DESKTOP_STARTUP_ID", "test-startup-1", 1);
            const std::string err = (dir_ / "stderr.txt").string();
            // Opened for appending, so two clients started by one test share the file without the
            // later one wiping the earlier one's lines. Exit codes 126 and 127 mark a child that
            // never became the client.
            if (FILE* f = std::freopen(err.c_str(), "a", stderr); f == nullptr) {
                ::_exit(126);
            }
            ::execl(TAVRINNET_PATH, TAVRINNET_PATH, "ignored-argument",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        running_.push_back(pid);
        return pid;
    }
    // The exit code, or -1 when the client did not end within `bound`.
    int Wait(pid_t pid, std::chrono::milliseconds bound = 20s) {
        // A pidfd becomes readable when its process ends, which lets poll wait with a time limit;
        // waitpid itself has none.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        pollfd p{fd, POLLIN, 0};
        const bool ended = fd >= 0 && ::poll(&p, 1, static_cast<int>(bound.count())) > 0;
        if (fd >= 0) {
            ::close(fd);
        }
        // The pid stays in running_, so TearDown still kills a client that outlived the bound.
        if (!ended) {
            return -1;
        }
        // The process has already ended, so waitpid returns at once and only collects the status.
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::erase(running_, pid);
        // Death by a signal is kept apart from an ordinary exit: a client killed by SIGTERM (15)
        // gives 143, so a test that expects 0 after SIGTERM demands an orderly shutdown.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A file that does not exist yet reads as an empty string, so the polling below can begin
    // before the client has created its log.
    std::string Read(const fs::path& file) const {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Waits (bounded) for `text` in the client's log.
    bool Logged(const std::string& text, std::chrono::milliseconds bound = 20s) const {
        return Written(log_, text, bound);
    }
    // Reads the whole file again every 20 ms, so text written before the call is found too. The
    // steady clock keeps the bound unaffected by changes to the system time.
    bool Written(const fs::path& file, const std::string& text,
                 std::chrono::milliseconds bound = 20s) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < end) {
            if (Read(file).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    test::TempDir dir_;
    fs::path program_;
    fs::path log_;
    fs::path endpoints_;
    std::vector<pid_t> running_;
};

TEST_F(ClientProgramTest, SecondStartRaisesTheFirstAndStartsNothing) {
    FakeUpdater();
    const pid_t first = Start();
    // The second client may start only once the first is fully up; started together, either of
    // them could become the first instance.
    ASSERT_TRUE(Logged("main window shown"));
    const pid_t second = Start();
    EXPECT_EQ(Wait(second), 0);
    EXPECT_TRUE(Logged("show request: main window brought forward"));
    ::kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 0);

    // The updater ran once, with "first", holding neither the lock nor the socket.
    ASSERT_TRUE(Written(dir_ / "updater.txt", "done"));
    const std::string updater = Read(dir_ / "updater.txt");
    EXPECT_EQ(updater.find("started first"), 0u) << updater;
    // Searching from position 1 skips the "started" at position 0, so any match would be a second
    // run of the updater.
    EXPECT_EQ(updater.find("started", 1), std::string::npos) << updater;
    // The listing shows what each descriptor points to: an inherited lock would appear under its
    // file name, and an inherited socket as "socket:[number]".
    EXPECT_EQ(updater.find("instance.lock"), std::string::npos) << updater;
    EXPECT_EQ(updater.find("socket:"), std::string::npos) << updater;
}

TEST_F(ClientProgramTest, MissingUpdaterIsLogged) {
    // Removing a file that is not there is no error, so the test holds whether or not an earlier
    // one left an updater in the shared program folder.
    fs::remove(program_ / "TVLupd");
    const pid_t pid = Start();
    ASSERT_TRUE(Logged("main window shown"));
    // Read once, without waiting, so the updater's failure has to be in the log by the time the
    // window is reported as shown.
    EXPECT_NE(Read(log_).find("TVLupd could not be started"), std::string::npos);
    ::kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 0);
}

TEST_F(ClientProgramTest, NoPackExitsOneWithoutAWindow) {
    fs::remove(program_ / "tavrinnet.hsf");
    const pid_t pid = Start();
    EXPECT_EQ(Wait(pid), 1);
    // The client has exited by now, so its stderr is complete. The text must name the full path of
    // the pack, so that the user can tell which file is missing.
    const std::string err = Read(dir_ / "stderr.txt");
    EXPECT_NE(err.find((program_ / "tavrinnet.hsf").string()), std::string::npos) << err;
    EXPECT_EQ(Read(log_).find("main window shown"), std::string::npos);
}

TEST_F(ClientProgramTest, QuitDuringASlowHandshakeEndsPromptly) {
    // A gateway that takes the probe and never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port stays 0 from the initialiser, so the system picks a free one, and getsockname reads
    // it back for the probe address.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The system completes connections into the backlog without any accept, so the client connects
    // and sends its probe, then waits for an answer that does not come.
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    WriteEndpoints("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/generate_204");
    {
        // A saved log-in: the client goes straight to the handshake.
        ::setenv("TAVRINNET_ENDPOINTS", endpoints_.c_str(), 1);
        // The context lives in the test process, hence the setenv just above: it has to see the
        // same endpoints file as the client. The block ends it before the client starts.
        core::ClientContext ctx;
        ctx.userName = "13800138000";
        ctx.setLogin({7, "session", "sid"});
        ctx.SaveCredentials();
    }
    const pid_t pid = Start();
    ASSERT_TRUE(Logged("main window shown"));
    // Taken before the signal, so the measured time covers the whole shutdown.
    const auto asked = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    // The wait allows more than the 6 s checked next, so a client that needs 8 s still yields its
    // exit code and fails on the time alone.
    EXPECT_EQ(Wait(pid, 10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 6s);
    // Shows that the exit came while a worker was still busy, and not because the handshake had
    // already finished.
    EXPECT_NE(Read(log_).find("workers still running"), std::string::npos);
    ::close(silent);
}

TEST_F(ClientProgramTest, StaleSocketIsReplaced) {
    // A socket file left by a client that died: the next first start listens again.
    const fs::path folder = platform::InstanceFolder();
    fs::create_directories(folder);
    // An ordinary file is enough here, since bind refuses any path that already exists, whatever
    // kind of file it is.
    std::ofstream(folder / "instance.sock") << "stale";
    const pid_t first = Start();
    ASSERT_TRUE(Logged("main window shown"));
    // The test process now plays a second client. Role Second shows that the running client holds
    // the instance, and a successful sendShow that it really listens on the replaced socket.
    platform::SingleInstance probe(folder);
    EXPECT_EQ(probe.role(), platform::SingleInstance::Role::Second);
    EXPECT_TRUE(probe.sendShow("x"));
    ::kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 0);
}

TEST_F(ClientProgramTest, VersionAndHelp) {
    for (const char* arg : {"--version", "--help"}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        // Forked here and not through Start, because the text is read from standard output and the
        // program should end by itself.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(TAVRINNET_PATH, TAVRINNET_PATH, arg, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char buf[512];
        // The read returns 0 only when every write end of the pipe is closed. The parent therefore
        // closes its own copy first, or the loop would never end. Draining the pipe before waitpid
        // also keeps a child with much output from blocking on a full pipe.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arg;
        // A position of 0 means the output begins with the expected text; what follows, such as
        // the rest of the version number, is left open.
        EXPECT_EQ(text.find(std::string(arg) == "--version" ? "tavrinnet 1." : "Usage: tavrinnet"),
                  0u)
            << text;
    }
}

}  // namespace
}  // namespace tvl::app
