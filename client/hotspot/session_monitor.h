// The session monitor: after a successful handshake, one worker keeps asking the service whether
// the PC is still on line and reports changes to the main window with UM_MONITOR_STATE; a 401
// answer (the account signed in elsewhere) ends it with UM_SIGNED_IN_ELSEWHERE.
//
// Rhythm: the first poll 30 s after the start; then 60 s after an on-line answer and 5 s after
// any other. Six polls in a row without an on-line answer report "off line" (only while the
// window believes the PC is on line), and the count starts again. Every wait goes through the
// environment's clock, so tests run the rhythm on a virtual clock.
//
// Ending. Besides the 401 answer, a monitor ends when asked to: StopSessionMonitor (sign-out,
// tests) or CloseSessionMonitors (shutdown, a command-line front end) request a stop that the
// monitor sees at its next wait, or at once when it is waiting; a poll in flight finishes first
// (bounded by its 30 s time-out). Both wait until the monitor no longer touches the context, so
// the context may be destroyed afterwards. A monitor that ends either way clears the context's
// `monitorRunning`; one that was asked to stop posts nothing.
//
// Thread safety: every function may be called from any thread. At most one monitor runs per
// context: the handshake worker starts it only after setting `monitorRunning` from clear.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "client/service/worker_env.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::hotspot {

inline constexpr std::chrono::milliseconds kFirstPollDelay{30000};
inline constexpr std::chrono::milliseconds kOnlinePollInterval{60000};
inline constexpr std::chrono::milliseconds kOfflinePollInterval{5000};
// Polls in a row without an on-line answer before the monitor reports the PC off line.
inline constexpr int kSilentPollsBeforeReport = 6;

// What one poll found, first match wins: the sign-in is no longer valid (status 401); the
// service sent an off-line message (data.offlinemsg present and not null; its text, empty when
// not a text); the PC is on line (data.netstatus true by the truth rule); nothing.
struct MonitorPoll {
    enum class Mark { None, SignedOut, Online, OfflineMessage };
    Mark mark = Mark::None;
    std::string offlineMessage;  // ANSI
};

// Judges one poll's response: the transport's status and the body (UTF-8). Anything but HTTP
// 200 is a poll without marks, as is an answer status other than 200 and 401.
MonitorPoll JudgeMonitorPoll(int httpStatus, std::string_view body);

// Starts a detached worker running the monitor loop for `window`. Called by the handshake
// worker after it set `monitorRunning`; after CloseSessionMonitors it clears the flag instead.
void StartSessionMonitor(core::ClientContext& ctx, platform::WindowId window,
                         const service::WorkerEnv& env);

// The monitor itself, on the calling thread: returns when the service answers 401 (after
// posting UM_SIGNED_IN_ELSEWHERE) or when a stop is requested. Clears `monitorRunning` on return.
void MonitorLoop(core::ClientContext& ctx, platform::WindowId window,
                 const service::WorkerEnv& env);

// Asks the monitor of `ctx`, if one runs, to end, and waits (real time) up to `timeout` for it
// to let go of the context. True when no monitor of `ctx` runs any more.
bool StopSessionMonitor(core::ClientContext& ctx, std::chrono::milliseconds timeout);

// Shutdown: no monitor starts from now on, and every running one is asked to end; waits up to
// `timeout` for them. True when none runs any more.
bool CloseSessionMonitors(std::chrono::milliseconds timeout);
// Lets monitors start again after CloseSessionMonitors (tests).
void ReopenSessionMonitors();

// Whether a monitor of `ctx` runs (registered and not yet ended).
bool SessionMonitorRunning(const core::ClientContext& ctx);

}  // namespace tvl::hotspot
