#include "client/core/worker.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "client/core/messages.h"
#include "platform/log.h"

namespace tvl::core {
namespace {

// Count of workers that have not finished. Never destroyed, so a detached worker that ends
// during static destruction still finds it.
struct WorkerCount {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
};

WorkerCount& Count() {
    static auto* count = new WorkerCount;
    return *count;
}

void Started() {
    std::lock_guard lock(Count().mutex);
    ++Count().running;
}

void Finished() {
    WorkerCount& c = Count();
    std::lock_guard lock(c.mutex);
    if (--c.running == 0)
        c.idle.notify_all();
}

// Runs one job on its own detached thread. A job that throws ends only its own thread: no
// failure crosses a thread, and the client keeps running.
void Launch(std::function<void()> job) {
    Started();
    try {
        std::thread([job = std::move(job)]() mutable {
            try {
                job();
            } catch (const std::exception& e) {
                platform::DebugLogF("worker ended by an exception: %s", e.what());
            } catch (...) {
                platform::DebugLog("worker ended by an exception");
            }
            job = nullptr;  // release what the job holds before counting it finished
            Finished();
        }).detach();
    } catch (const std::system_error& e) {
        // No thread: the job never runs, so its window never hears back (as a failed start).
        platform::DebugLogF("cannot start a worker: %s", e.what());
        Finished();
    }
}

// Posts the failure reply when destroyed still armed: the job that holds it was dropped unrun
// (no thread) or ended by an exception. Finishing the routine disarms it.
class FailureGuard {
public:
    FailureGuard(platform::WindowId window, FailureReply reply)
        : window_(window), reply_(std::move(reply)) {}
    ~FailureGuard() {
        if (armed_)
            PostResult(window_, reply_.message, 0, std::move(reply_.text));
    }
    FailureGuard(const FailureGuard&) = delete;
    FailureGuard& operator=(const FailureGuard&) = delete;

    void disarm() { armed_ = false; }

private:
    platform::WindowId window_;
    FailureReply reply_;
    bool armed_ = true;
};

}  // namespace

void StartWorker(WorkerRoutine routine, platform::WindowId window, ClientContext* context,
                 FailureReply onFailure) {
    StartWorkerJob([routine, params = WorkerParams{window, context}] { routine(params); }, window,
                   std::move(onFailure));
}

void StartWorkerJob(std::function<void()> job, platform::WindowId window, FailureReply onFailure) {
    // The guard travels inside the job: a job dropped unrun (no thread) or unwound by an
    // exception destroys it armed.
    auto guard = std::make_shared<FailureGuard>(window, std::move(onFailure));
    Launch([job = std::move(job), guard] {
        job();
        guard->disarm();
    });
}

void StartWorker(WorkerRoutine routine, platform::WindowId window, ClientContext* context) {
    // The capture is the parameter block: it belongs to the worker and goes with its thread.
    Launch([routine, params = WorkerParams{window, context}] { routine(params); });
}

void StartWorkerJob(std::function<void()> job) {
    Launch(std::move(job));
}

std::size_t RunningWorkers() {
    std::lock_guard lock(Count().mutex);
    return Count().running;
}

bool WaitForWorkers(std::chrono::milliseconds timeout) {
    WorkerCount& c = Count();
    std::unique_lock lock(c.mutex);
    return c.idle.wait_for(lock, timeout, [&] { return c.running == 0; });
}

}  // namespace tvl::core
