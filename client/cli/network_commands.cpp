// The hotspot commands: the gateway handshake (with the online-devices choice at the device
// limit), the network stop, and watching the session monitor. The same starters and messages
// as the main window and the online-devices window.
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/cli/session.h"
#include "client/core/client_context.h"
#include "client/core/messages.h"
#include "client/frontend/formatting.h"
#include "client/frontend/result_texts.h"
#include "client/hotspot/handshake.h"
#include "client/hotspot/network_stop.h"
#include "client/hotspot/session_monitor.h"
#include "client/service/answer.h"
#include "platform/stop_signals.h"

namespace tvl::cli {

using namespace frontend;

namespace {

// The heading of the online-devices window.
constexpr const char* kKickTitle = "挤爆了！请换一个设备来吧！您已经有%d个设备在上网了！";

// How long a finished command waits for a session monitor it started to let go of the context.
// A poll in flight may take up to its 30 s time-out; the command does not wait for that (the
// context then stays with the monitor until the process ends).
constexpr std::chrono::seconds kMonitorGrace{1};

struct Device {
    std::string clientId;  // UTF-8
    std::string method;
};

// The device list of a UM_KICK_REQUIRED text: "kick" and the device check's answer (ANSI), read
// as the online-devices window reads it.
std::vector<Device> KickDevices(std::string_view kickText) {
    std::vector<Device> devices;
    if (kickText.size() < 4) {
        return devices;
    }
    Json::Value answer;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string json = Utf8(kickText.substr(4));
    if (!reader->parse(json.data(), json.data() + json.size(), &answer, nullptr)) {
        return devices;
    }
    const Json::Value& list = service::Member(service::Member(answer, "data"), "onlinedevices");
    if (!list.isArray() && !list.isObject()) {
        return devices;
    }
    for (const Json::Value& d : list) {
        devices.push_back({service::TextOf(service::Member(d, "clientId")),
                           service::TextOf(service::Member(d, "method"))});
    }
    return devices;
}

std::string KickTitle(std::size_t count) {
    char buf[160];
    std::snprintf(buf, sizeof buf, kKickTitle, static_cast<int>(count));
    return buf;
}

}  // namespace

int RunStart(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    hotspot::StartNetworkAsync(s.ctx, s.env, s.id());
    platform::Message m;
    if (!s.await({core::UM_NETWORK_RESULT, core::UM_KICK_REQUIRED}, m)) {
        return s.noAnswer();
    }
    if (m.id == core::UM_KICK_REQUIRED) {
        const std::vector<Device> devices = KickDevices(core::MessageTextOf(m));
        Json::Value list(Json::arrayValue);
        s.report.line(KickTitle(devices.size()));
        for (const Device& d : devices) {
            Json::Value v(Json::objectValue);
            v["clientId"] = d.clientId;
            v["method"] = d.method;
            list.append(v);
            s.report.line("  " + d.clientId + "  " + d.method);
        }
        s.report.set("deviceLimit", true);
        s.report.set("devices", list);
        const auto& kick = s.invocation.kick;
        if (!kick && !s.invocation.kickAuto) {
            return s.report.fail(
                "the account's device limit is reached: put a device off line with --kick "
                "CLIENTID, or --kick-auto");
        }
        // The online-devices window's two ways out: a named device, or none ("kickauto").
        if (kick) {
            s.report.line("putting " + *kick + " off line");
            hotspot::StartNetworkKickAsync(s.ctx, s.env, std::string_view(*kick), s.id());
        } else {
            hotspot::StartNetworkKickAsync(s.ctx, s.env, std::nullopt, s.id());
        }
        if (!s.await({core::UM_NETWORK_RESULT}, m)) {
            return s.noAnswer();
        }
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kStartFailed));
    }
    s.ctx.online = true;
    // The handshake started the session monitor of this process; `watch` runs one of its own.
    hotspot::CloseSessionMonitors(kMonitorGrace);
    s.report.line("on line");
    return s.report.succeed();
}

int RunStop(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    hotspot::StopNetworkAsync(s.ctx, s.env, s.id());
    platform::Message m;
    if (!s.await({core::UM_STOP_RESULT}, m)) {
        return s.noAnswer();
    }
    if (!Succeeded(m)) {
        return s.report.fail(TextOr(m, texts::kStopFailed));
    }
    s.ctx.online = false;
    s.report.line("off line");
    return s.report.succeed();
}

int RunWatch(Session& s) {
    if (!s.loggedIn()) {
        return s.notLoggedIn();
    }
    // Before the monitor starts, so that its thread leaves the signals to this one too (the
    // watch starts no program).
    platform::StopSignals signals(
        [window = s.id()](int signal) {
            platform::PostMessage(window, kCliStop, static_cast<std::uintptr_t>(signal));
        },
        platform::StopSignals::Delivery::Blocked);
    platform::Clock& clock = s.window.loop().clock();
    const auto started = clock.now();
    std::optional<platform::Clock::TimePoint> end;
    if (s.invocation.forSeconds) {
        end = started + std::chrono::seconds(*s.invocation.forSeconds);
    }

    // As after a handshake: the one monitor of this process, reporting to the console window.
    // The window believes the PC is off line until the monitor reports otherwise.
    s.ctx.online = false;
    if (!s.ctx.monitorRunning.exchange(true)) {
        hotspot::StartSessionMonitor(s.ctx, s.id(), s.env);
    }
    s.report.line("watching the session (first poll in 30 s; Ctrl-C ends)");

    Json::Value events(Json::arrayValue);
    std::string last;  // the last report, so a repeated one is not printed again
    int status = kExitOk;
    std::string failure;
    for (;;) {
        std::optional<platform::Clock::Duration> left;
        if (end) {
            // Time may have run out while a report was handled: end now rather than wait for
            // a timer that only starts counting now.
            if (clock.now() >= *end) {
                s.report.set("ended", "time");
                break;
            }
            left = *end - clock.now();
        }
        ConsoleWindow::Wait wait =
            s.window.waitFor({core::UM_MONITOR_STATE, core::UM_SIGNED_IN_ELSEWHERE}, left);
        if (wait.end != ConsoleWindow::End::Message) {
            s.report.set("ended", wait.end == ConsoleWindow::End::Stopped ? "signal" : "time");
            break;
        }
        const platform::Message& m = wait.message;
        Json::Value event(Json::objectValue);
        event["time"] = static_cast<Json::Int64>(clock.unixSeconds());
        std::string line;
        if (m.id == core::UM_SIGNED_IN_ELSEWHERE) {
            event["state"] = "signed-in-elsewhere";
            line = std::string(texts::kSignedInElsewhere);
            status = kExitFailed;
            failure = line;
        } else if (Succeeded(m)) {
            s.ctx.online = true;
            event["state"] = "online";
            line = "on line";
        } else {
            s.ctx.online = false;
            event["state"] = "offline";
            const std::string text = TextOf(m);
            if (!text.empty()) {
                event["message"] = text;
            }
            line = text.empty() ? "off line" : "off line: " + text;
        }
        if (line != last) {
            events.append(event);
            s.report.line(LocalClockTime(clock.unixSeconds()) + "  " + line);
            last = line;
        }
        if (status != kExitOk) {
            s.report.set("ended", "signed-in-elsewhere");  // the monitor has ended
            break;
        }
    }
    hotspot::CloseSessionMonitors(kMonitorGrace);
    s.report.set("events", events);
    if (status != kExitOk) {
        return s.report.fail(failure, status);
    }
    return s.report.succeed();
}

}  // namespace tvl::cli
