#include "client/hotspot/session_monitor.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/core/worker.h"
#include "client/service/answer.h"
#include "client/service/service_call.h"
#include "platform/codepage.h"
#include "platform/log.h"

namespace tvl::hotspot {
namespace {

using service::req::kMonitorStatus;

// One monitor's stop request. The monitor waits on `changed` under `mutex`, so a stop request
// wakes it at once, on the real clock as on a virtual one.
struct MonitorRun {
    explicit MonitorRun(const core::ClientContext* c) : ctx(c) {}

    // Waits `d` of `clock`; true when a stop was requested before or during the wait.
    bool waitOrStop(platform::Clock& clock, platform::Clock::Duration d) {
        std::unique_lock lock(mutex);
        const auto deadline = clock.now() + d;
        while (!stopRequested) {
            if (!clock.waitUntil(changed, lock, deadline)) {
                break;
            }
        }
        return stopRequested;
    }

    void requestStop() {
        std::lock_guard lock(mutex);
        stopRequested = true;
        changed.notify_all();
    }

    const core::ClientContext* const ctx;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false;
};

// The running monitors. Lock order: the registry's mutex, then a run's mutex; a monitor never
// takes the registry's mutex while it holds its own.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::shared_ptr<MonitorRun>> runs;
    bool closed = false;

    bool anyRunFor(const core::ClientContext* ctx) const {
        return std::any_of(runs.begin(), runs.end(),
                           [ctx](const auto& run) { return ctx == nullptr || run->ctx == ctx; });
    }

    // Stops the runs of `ctx` (all when null) and waits for them to end.
    bool stop(const core::ClientContext* ctx, std::chrono::milliseconds timeout, bool close) {
        std::unique_lock lock(mutex);
        closed = closed || close;
        for (const auto& run : runs) {
            if (ctx == nullptr || run->ctx == ctx) {
                run->requestStop();
            }
        }
        return ended.wait_for(lock, timeout, [&] { return !anyRunFor(ctx); });
    }
};

Registry& Monitors() {
    static auto* registry = new Registry;  // never destroyed: detached monitors may outlive main
    return *registry;
}

// The monitor's last touch of the context: it leaves the registry and clears `monitorRunning`
// in one step, so a new handshake can start the next monitor only once this one is gone.
void Unregister(core::ClientContext& ctx, const std::shared_ptr<MonitorRun>& run) {
    Registry& r = Monitors();
    std::lock_guard lock(r.mutex);
    std::erase(r.runs, run);
    ctx.monitorRunning = false;
    r.ended.notify_all();
}

// A monitor's place in the registry. Whatever ends the monitor (its return, an exception, a
// thread that never started and drops its job) leaves the registry through the destructor.
class Registration {
public:
    Registration(core::ClientContext& ctx, std::shared_ptr<MonitorRun> run)
        : ctx_(ctx), run_(std::move(run)) {}
    ~Registration() { Unregister(ctx_, run_); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    MonitorRun& run() const { return *run_; }

private:
    core::ClientContext& ctx_;
    std::shared_ptr<MonitorRun> run_;
};

// Registers a monitor of `ctx`; null (and `monitorRunning` cleared) once monitors are closed.
std::shared_ptr<Registration> Register(core::ClientContext& ctx) {
    Registry& r = Monitors();
    std::lock_guard lock(r.mutex);
    if (r.closed) {
        ctx.monitorRunning = false;
        return nullptr;
    }
    auto run = std::make_shared<MonitorRun>(&ctx);
    r.runs.push_back(run);
    return std::make_shared<Registration>(ctx, std::move(run));
}

// Polls until the service answers 401 (true) or a stop is requested (false).
bool Poll(core::ClientContext& ctx, platform::WindowId window, const service::WorkerEnv& env,
          MonitorRun& run) {
    platform::Clock& clock = *env.clock;
    if (run.waitOrStop(clock, kFirstPollDelay)) {
        return false;
    }
    service::ServiceCall call(ctx, env);
    int failCount = 0;
    for (;;) {
        call.renewNonce();
        const service::CallOutcome out = call.run(kMonitorStatus);
        const std::string_view body = call.http().responseBody();
        if (out.reached) {
            platform::DebugLog("NetworkStatus:" + platform::Utf8ToAnsi(body));
        }
        const MonitorPoll poll = JudgeMonitorPoll(out.httpStatus, body);
        call.disconnect();

        platform::Clock::Duration next = kOfflinePollInterval;
        switch (poll.mark) {
            case MonitorPoll::Mark::SignedOut:
                return true;
            case MonitorPoll::Mark::Online:
                failCount = 0;
                if (!ctx.online.get()) {
                    platform::PostMessage(window, core::UM_MONITOR_STATE, 1, 0);
                }
                next = kOnlinePollInterval;
                break;
            case MonitorPoll::Mark::OfflineMessage:
                core::PostResult(window, core::UM_MONITOR_STATE, 0, poll.offlineMessage);
                break;
            case MonitorPoll::Mark::None:
                if (++failCount >= kSilentPollsBeforeReport) {
                    failCount = 0;
                    if (ctx.online.get()) {
                        platform::PostMessage(window, core::UM_MONITOR_STATE, 0, 0);
                    }
                }
                break;
        }
        if (run.waitOrStop(clock, next)) {
            return false;
        }
    }
}

void RunRegistered(core::ClientContext& ctx, platform::WindowId window,
                   const service::WorkerEnv& env, std::shared_ptr<Registration> registration) {
    const bool signedOut = Poll(ctx, window, env, registration->run());
    registration.reset();
    if (signedOut) {
        platform::PostMessage(window, core::UM_SIGNED_IN_ELSEWHERE, 0, 0);
    }
}

}  // namespace

MonitorPoll JudgeMonitorPoll(int httpStatus, std::string_view body) {
    const service::CallOutcome out =
        service::JudgeResponse(service::CatalogueRequest(kMonitorStatus), httpStatus, body);
    MonitorPoll poll;
    if (!out.reached) {
        return poll;
    }
    if (out.status == 200) {
        const Json::Value& message = out.data("offlinemsg");
        if (!message.isNull()) {
            poll.mark = MonitorPoll::Mark::OfflineMessage;
            poll.offlineMessage = service::TextOf(message);
        } else if (service::TruthOf(out.data("netstatus"))) {
            poll.mark = MonitorPoll::Mark::Online;
        }
    } else if (out.status == 401) {
        poll.mark = MonitorPoll::Mark::SignedOut;
    }
    return poll;
}

void StartSessionMonitor(core::ClientContext& ctx, platform::WindowId window,
                         const service::WorkerEnv& env) {
    // Registered before the thread exists, so a stop request never misses it.
    auto registration = Register(ctx);
    if (!registration) {
        return;
    }
    core::StartWorkerJob([&ctx, window, env, registration]() mutable {
        RunRegistered(ctx, window, env, std::move(registration));
    });
}

void MonitorLoop(core::ClientContext& ctx, platform::WindowId window,
                 const service::WorkerEnv& env) {
    if (auto registration = Register(ctx)) {
        RunRegistered(ctx, window, env, std::move(registration));
    }
}

bool StopSessionMonitor(core::ClientContext& ctx, std::chrono::milliseconds timeout) {
    return Monitors().stop(&ctx, timeout, false);
}

bool CloseSessionMonitors(std::chrono::milliseconds timeout) {
    return Monitors().stop(nullptr, timeout, true);
}

void ReopenSessionMonitors() {
    Registry& r = Monitors();
    std::lock_guard lock(r.mutex);
    r.closed = false;
}

bool SessionMonitorRunning(const core::ClientContext& ctx) {
    Registry& r = Monitors();
    std::lock_guard lock(r.mutex);
    return r.anyRunFor(&ctx);
}

}  // namespace tvl::hotspot
