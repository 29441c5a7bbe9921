#include "client/hotspot/handshake.h"

#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/hotspot/gateway_params.h"
#include "client/hotspot/online_devices.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/answer.h"
#include "client/service/failure_texts.h"
#include "client/service/service_call.h"
#include "client/service/worker_support.h"
#include "platform/codepage.h"

namespace tvl::hotspot {
namespace {

using service::req::kDeviceCheck;
using service::req::kGatewayAuth;
using service::req::kProbe;
using service::req::kStartNetwork;

// What the gateway's answer to the authorisation URL carries when it let the PC through.
constexpr std::string_view kGatewayGranted = "\"status\":200";

// Elements of an array, members of an object, 0 for anything else.
int CountOf(const Json::Value& value) {
    return value.isArray() || value.isObject() ? static_cast<int>(value.size()) : 0;
}

bool Fail(std::string& resultText, std::string text) {
    resultText = std::move(text);
    return false;
}

bool Run(core::ClientContext& ctx, std::string& resultText, const service::WorkerEnv& env,
         bool kick) {
    resultText.clear();
    service::ServiceCall call(ctx, env);
    service::CHttpClient& http = call.http();

    // 1. A probe that gets any HTTP answer at all is on the Internet already.
    call.send(kProbe, call.prepare(kProbe, service::WithTarget(env.probeUrl)));
    if (http.statusCode() != -1) {
        return true;
    }

    // 2, 3. The gateway's interception and the identity its redirect names.
    const std::string interception = platform::Utf8ToAnsi(http.received());
    if (!IsGatewayInterception(interception)) {
        return Fail(resultText, NoGatewayText());
    }
    const GatewayParams gateway = ReadGatewayParams(interception);

    // 4. Whether the account may put one more device on line.
    if (!kick) {
        call.renewNonce();
        const service::CallOutcome check = call.run(kDeviceCheck);
        if (!check.reached) {
            return Fail(resultText, check.text);
        }
        if (check.status == 200) {
            const int maxDevices = service::IntegerOf(check.data("maxdevicecount"));
            const int online = CountOf(check.data("onlinedevices"));
            if (DeviceLimitReached(maxDevices, online)) {
                return Fail(resultText,
                            std::string(kKickPrefix) + platform::Utf8ToAnsi(http.responseBody()));
            }
        } else if (check.status == 401) {
            return Fail(resultText, LogInAgainText());
        }
        // Any other status: the service said nothing about the limit; go on.
    }

    // 5. Start: announce the PC with the gateway's values. The authorisation request carries the
    // same header block, so the nonce is renewed only here.
    call.renewNonce();
    const std::string offClient = kick ? ctx.offClient.get() : std::string();
    const service::CallOutcome start =
        call.run(kStartNetwork, service::WithTarget(StartNetworkTarget(gateway, offClient)));
    if (!start.success) {
        return Fail(resultText, start.text);
    }
    const std::string authUrl = service::TextOf(start.data("url"));

    // 6. The gateway answers its authorisation URL with a bare JSON text, not an HTTP response:
    // only that form, granting, counts. A missing or bad URL fails in the transport.
    call.send(kGatewayAuth, call.prepare(kGatewayAuth, service::WithTarget(authUrl)));
    return http.statusCode() == -1 &&
           http.received().find(kGatewayGranted) != std::string_view::npos;
}

// After a success, the first handshake starts the monitor; later ones find it running.
void StartMonitorOnce(core::ClientContext& ctx, platform::WindowId window,
                      const service::WorkerEnv& env) {
    if (!ctx.monitorRunning.exchange(true)) {
        StartSessionMonitor(ctx, window, env);
    }
}

void Report(core::WorkerParams params, const service::WorkerEnv& env, bool kick) {
    core::ClientContext& ctx = *params.context;
    std::string text;
    const bool ok = kick ? RunKickHandshake(ctx, text, env) : RunHandshake(ctx, text, env);
    if (ok) {
        StartMonitorOnce(ctx, params.window, env);
    }
    if (!kick && text.compare(0, kKickPrefix.size(), kKickPrefix) == 0) {
        core::PostResult(params.window, core::UM_KICK_REQUIRED, 0, std::move(text));
    } else {
        core::PostResult(params.window, core::UM_NETWORK_RESULT, ok ? 1 : 0, std::move(text));
    }
}

}  // namespace

std::string NoGatewayText() {
    return platform::Utf8ToAnsi("获取路由信息失败");
}

std::string LogInAgainText() {
    return platform::Utf8ToAnsi("请重新登录");
}

bool DeviceLimitReached(int maxDevices, int onlineDevices) {
    return onlineDevices >= maxDevices && onlineDevices >= 1 && maxDevices >= 1;
}

bool RunHandshake(core::ClientContext& ctx, std::string& resultText,
                  const service::WorkerEnv& env) {
    return Run(ctx, resultText, env, false);
}

bool RunKickHandshake(core::ClientContext& ctx, std::string& resultText,
                      const service::WorkerEnv& env) {
    return Run(ctx, resultText, env, true);
}

void HandshakeWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    Report(params, env, false);
}

void KickHandshakeWorker(core::WorkerParams params, const service::WorkerEnv& env) {
    Report(params, env, true);
}

void StartNetworkAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                       platform::WindowId window) {
    service::StartWorker(HandshakeWorker, window, &ctx, env,
                         service::FailureReplyFor(core::UM_NETWORK_RESULT, kStartNetwork));
}

void StartNetworkKickAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                           std::optional<std::string_view> deviceClientId,
                           platform::WindowId window) {
    ctx.offClient = std::string(deviceClientId.value_or(std::string_view()));
    service::StartWorker(KickHandshakeWorker, window, &ctx, env,
                         service::FailureReplyFor(core::UM_NETWORK_RESULT, kStartNetwork));
}

}  // namespace tvl::hotspot
