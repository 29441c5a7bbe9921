// Every service call runs on a detached worker thread started for that one job.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/message_queue.h"

namespace tvl::core {

class ClientContext;

// What a worker routine receives: the window to report to and the shared context (or, for a
// few workers, another object of the caller passed through `context`).
struct WorkerParams {
    platform::WindowId window = 0;
    ClientContext* context = nullptr;
};

using WorkerRoutine = void (*)(WorkerParams params);

// Starts `routine` on a new detached thread; never waits for it.
void StartWorker(WorkerRoutine routine, platform::WindowId window, ClientContext* context);

// What a worker's window hears when the worker ends without finishing its routine: an
// exception ended it, or no thread could be started. `message` with flag 0 and `text`.
struct FailureReply {
    std::uint32_t message = 0;
    std::string text;
};

// The same for a routine that reports to its window: the window hears back in every case.
// A routine that returns has posted its own result; any other end posts `onFailure`.
void StartWorker(WorkerRoutine routine, platform::WindowId window, ClientContext* context,
                 FailureReply onFailure);

}  // namespace tvl::core

namespace tvl::core {

// The same for a job that carries its own state.
void StartWorkerJob(std::function<void()> job);
// A job that reports to `window`: when it does not finish, `onFailure` is posted there.
void StartWorkerJob(std::function<void()> job, platform::WindowId window, FailureReply onFailure);

// Number of worker threads still running; tests and shutdown wait for it to reach 0.
std::size_t RunningWorkers();
// Waits (real time) until no worker runs or `timeout` passes; true when none runs.
bool WaitForWorkers(std::chrono::milliseconds timeout);

}  // namespace tvl::core
