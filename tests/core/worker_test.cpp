#include "client/core/worker.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "platform/clock.h"
#include "tests/core/core_sandbox.h"
#include "tests/core/message_recorder.h"

namespace tvl::core {
namespace {

using namespace std::chrono_literals;

class WorkerTest : public testing::CoreSandbox {
protected:
    void TearDown() override {
        // No worker may outlive the test's objects.
        EXPECT_TRUE(WaitForWorkers(30s));
        CoreSandbox::TearDown();
    }
    platform::VirtualClock clock_{1700000000};
};

// Whole values only: every text written is one letter repeated, so a torn read shows up as a
// mixture of letters or a wrong length.
bool IsWhole(const std::string& s, std::size_t length) {
    if (s.empty())
        return true;  // not written yet
    return s.size() == length && s.find_first_not_of(s.front()) == std::string::npos;
}

std::atomic<int> g_tornReads{0};
std::atomic<int> g_routinesRun{0};

// A worker as the service workers are: it reads request fields and writes its results.
void LoginLikeRoutine(WorkerParams params) {
    ClientContext& ctx = *params.context;
    const int id = static_cast<int>(params.window);
    for (int i = 0; i < 300; ++i) {
        const char letter = static_cast<char>('A' + (id + i) % 26);
        ctx.session = std::string(48, letter);
        ctx.sid = std::string(20, letter);
        ctx.proxyNode = std::string(12, letter);
        ctx.uid = id * 1000 + i;
        ctx.balance = id + i * 0.5;
        if (!IsWhole(ctx.session.get(), 48) || !IsWhole(ctx.sid.get(), 20) ||
            !IsWhole(ctx.userName.get(), 30) || !IsWhole(ctx.proxyNode.get(), 12)) {
            ++g_tornReads;
        }
        ctx.monitorRunning.exchange(i % 2 == 0);
    }
    ++g_routinesRun;
}

TEST_F(WorkerTest, ManyWorkersWriteAndReadTheContextConcurrently) {
    ClientContext ctx(ClientContext::Paths{settingsDir(), programDir()}, clock_);
    g_tornReads = 0;
    g_routinesRun = 0;
    constexpr int kWorkers = 12;
    for (int w = 1; w <= kWorkers; ++w) {
        StartWorker(&LoginLikeRoutine, static_cast<platform::WindowId>(w), &ctx);
    }
    // The UI thread keeps filling request fields and reading results meanwhile.
    std::atomic<int> uiTorn{0};
    StartWorkerJob([&] {
        for (int i = 0; i < 300; ++i) {
            ctx.userName = std::string(30, static_cast<char>('a' + i % 26));
            if (!IsWhole(ctx.session.get(), 48) || !IsWhole(ctx.sid.get(), 20))
                ++uiTorn;
            if (MakeApiToken(ctx, i).find("&sig=") == std::string::npos)
                ++uiTorn;
        }
    });
    ASSERT_TRUE(WaitForWorkers(30s));
    EXPECT_EQ(g_routinesRun.load(), kWorkers);
    EXPECT_EQ(g_tornReads.load(), 0);
    EXPECT_EQ(uiTorn.load(), 0);
    EXPECT_EQ(RunningWorkers(), 0u);
}

TEST_F(WorkerTest, StartWorkerPassesWindowAndContextAndNeverWaits) {
    static std::promise<WorkerParams>* seen = nullptr;
    static std::promise<void>* release = nullptr;
    std::promise<WorkerParams> seenPromise;
    std::promise<void> releasePromise;
    seen = &seenPromise;
    release = &releasePromise;
    auto released = releasePromise.get_future().share();
    static std::shared_future<void>* gate = nullptr;
    gate = &released;

    ClientContext* const fakeContext = reinterpret_cast<ClientContext*>(0x1234);
    StartWorker(
        [](WorkerParams p) {
            seen->set_value(p);
            gate->wait();
        },
        42, fakeContext);
    // StartWorker returned while the routine is blocked.
    const WorkerParams p = seenPromise.get_future().get();
    EXPECT_EQ(p.window, 42u);
    EXPECT_EQ(p.context, fakeContext);
    EXPECT_EQ(RunningWorkers(), 1u);
    EXPECT_FALSE(WaitForWorkers(5ms));
    release->set_value();
    EXPECT_TRUE(WaitForWorkers(30s));
    EXPECT_EQ(RunningWorkers(), 0u);
}

TEST_F(WorkerTest, AJobThatThrowsEndsOnlyItself) {
    std::atomic<bool> afterwards{false};
    StartWorkerJob([] { throw std::runtime_error("service answer unusable"); });
    StartWorkerJob([] { throw 7; });
    ASSERT_TRUE(WaitForWorkers(30s));
    StartWorkerJob([&] { afterwards = true; });
    ASSERT_TRUE(WaitForWorkers(30s));
    EXPECT_TRUE(afterwards.load());
}

void ThrowingRoutine(WorkerParams) {
    throw std::runtime_error("answer unusable");
}
void ReportingRoutine(WorkerParams params) {
    PostResult(params.window, UM_LOGIN_RESULT, 1, "ok");
}

TEST_F(WorkerTest, AWorkerThatThrowsStillReportsItsFailure) {
    platform::MessageLoop loop;
    testing::RecordingWindow window;
    const platform::WindowId id = loop.createWindow(&window);
    StartWorker(&ThrowingRoutine, id, nullptr, FailureReply{UM_LOGIN_RESULT, "cannot connect"});
    ASSERT_TRUE(WaitForWorkers(30s));
    // A routine that finishes posts its own result and nothing else.
    StartWorker(&ReportingRoutine, id, nullptr, FailureReply{UM_LOGIN_RESULT, "unused"});
    ASSERT_TRUE(WaitForWorkers(30s));
    platform::Message msg;
    while (loop.peekMessage(msg))
        loop.dispatch(msg);
    EXPECT_EQ(window.received, (std::vector<testing::Received>{
                                   {UM_LOGIN_RESULT, 0, "cannot connect"},
                                   {UM_LOGIN_RESULT, 1, "ok"},
                               }));
    loop.destroyWindow(id);
}

// Makes every thread started meanwhile ask for a stack no system can give, so that the start
// fails as it does when the process runs out of threads or memory.
class ThreadsCannotStart {
public:
    ThreadsCannotStart() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadsCannotStart() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

private:
    pthread_attr_t saved_;
};

std::atomic<bool> g_startedAnyway{false};
void NoteStarted(WorkerParams) {
    g_startedAnyway = true;
}

TEST_F(WorkerTest, AWorkerThatCannotStartStillReportsItsFailure) {
    platform::MessageLoop loop;
    testing::RecordingWindow window;
    const platform::WindowId id = loop.createWindow(&window);
    g_startedAnyway = false;
    {
        ThreadsCannotStart noThreads;
        StartWorker(&NoteStarted, id, nullptr, FailureReply{UM_LOGIN_RESULT, "cannot connect"});
    }
    ASSERT_TRUE(WaitForWorkers(30s));
    if (g_startedAnyway) {
        loop.destroyWindow(id);
        GTEST_SKIP() << "this system started a thread with that stack";
    }
    EXPECT_EQ(RunningWorkers(), 0u);
    platform::Message msg;
    while (loop.peekMessage(msg))
        loop.dispatch(msg);
    EXPECT_EQ(window.received,
              (std::vector<testing::Received>{{UM_LOGIN_RESULT, 0, "cannot connect"}}));
    loop.destroyWindow(id);
}

// A result worker as the service workers are: it waits for its "answer", then posts.
struct PostingWorkerState {
    std::shared_future<void> answer;
    std::atomic<int>* liveTexts = nullptr;
    std::promise<bool> posted;
};
PostingWorkerState* g_posting = nullptr;

void PostingRoutine(WorkerParams params) {
    g_posting->answer.wait();
    g_posting->posted.set_value(PostResult(
        params.window, UM_BALANCE_RESULT, 1,
        std::make_unique<testing::CountingText>("balance 12.50", *g_posting->liveTexts)));
}

// A window on this thread's loop and one posting worker started for it.
class WorkerWindowTest : public WorkerTest {
protected:
    void SetUp() override {
        WorkerTest::SetUp();
        id_ = loop_.createWindow(&window_);
        g_posting = &state_;
        posted_ = state_.posted.get_future();
        StartWorker(&PostingRoutine, id_, nullptr);
    }
    void TearDown() override {
        EXPECT_TRUE(WaitForWorkers(30s));
        g_posting = nullptr;
        WorkerTest::TearDown();
    }

    platform::MessageLoop loop_;
    testing::RecordingWindow window_;
    platform::WindowId id_ = 0;
    std::atomic<int> live_{0};
    std::promise<void> answer_;
    PostingWorkerState state_{answer_.get_future().share(), &live_, {}};
    std::future<bool> posted_;
};

TEST_F(WorkerWindowTest, AWorkerReportsToItsWindow) {
    answer_.set_value();
    platform::Message msg;
    ASSERT_TRUE(loop_.getMessage(msg));
    loop_.dispatch(msg);
    msg = platform::Message{};
    EXPECT_TRUE(posted_.get());
    EXPECT_EQ(window_.received,
              (std::vector<testing::Received>{{UM_BALANCE_RESULT, 1, "balance 12.50"}}));
    EXPECT_EQ(live_.load(), 0);
}

TEST_F(WorkerWindowTest, AWindowClosedWhileItsWorkerRunsLosesTheResultAndNothingLeaks) {
    loop_.destroyWindow(id_);  // the user closed the window
    answer_.set_value();       // the service answers afterwards
    EXPECT_FALSE(posted_.get());
    EXPECT_EQ(live_.load(), 0);  // the text went with the failed post
    platform::Message msg;
    EXPECT_FALSE(loop_.peekMessage(msg));
    EXPECT_TRUE(window_.received.empty());
}

}  // namespace
}  // namespace tvl::core
