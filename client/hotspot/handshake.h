// The gateway handshake: gets the PC through the hotspot's captive-portal gateway. It probes a
// public web site; when the gateway intercepts the probe with its "HTTP/1.0 307" redirect, it
// reads the gateway's identity from the redirect, checks the account's device limit (normal
// variant), announces the PC to the service (start network) and calls the gateway
// authorisation URL the service returns.
//
// The Run functions block their calling thread (a worker's); the Start functions run on the UI
// thread and return at once, the handshake running on a detached worker that posts one result
// to the window and, after a success, starts the session monitor when none runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/core/worker.h"
#include "client/service/worker_env.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::hotspot {

// The failure texts of the handshake's own steps (ANSI code page).
std::string NoGatewayText();   // "获取路由信息失败": the probe met no hotspot gateway
std::string LogInAgainText();  // "请重新登录": the device check was refused with status 401

// The device-limit rule of the device check: the account has no free device place when n on
// line devices reach the maximum, both being at least 1 (a maximum of 0 never stops the run).
bool DeviceLimitReached(int maxDevices, int onlineDevices);

// The normal variant: probe, device check, start, gateway authorisation. True when the PC is
// through (or was already on the Internet); `resultText` is then empty. On failure it holds the
// reason, which may be empty; a reached device limit gives "kick" followed by the device
// check's answer (ANSI).
bool RunHandshake(core::ClientContext& ctx, std::string& resultText, const service::WorkerEnv& env);

// The kick variant: the same without the device check; the start request names `offClient` of
// the context as the device to put off line, when it is not empty.
bool RunKickHandshake(core::ClientContext& ctx, std::string& resultText,
                      const service::WorkerEnv& env);

// Worker routines. The normal one posts UM_KICK_REQUIRED (wParam 0) when its text begins with
// "kick", else UM_NETWORK_RESULT; the kick one always posts UM_NETWORK_RESULT. Before posting a
// success, a worker sets the context's `monitorRunning` and starts the session monitor unless it
// was already set.
void HandshakeWorker(core::WorkerParams params, const service::WorkerEnv& env);
void KickHandshakeWorker(core::WorkerParams params, const service::WorkerEnv& env);

// Starts the normal handshake for `window` on a detached worker.
void StartNetworkAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                       platform::WindowId window);

// Stores `deviceClientId` in the context's `offClient` (none as empty) and starts the kick
// handshake for `window`. With no device to name, the online-devices window may instead clear
// `offClient` and start KickHandshakeWorker itself.
void StartNetworkKickAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                           std::optional<std::string_view> deviceClientId,
                           platform::WindowId window);

}  // namespace tvl::hotspot
