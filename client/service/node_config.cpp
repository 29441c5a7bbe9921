#include "client/service/node_config.h"

#include <string>

#include "client/core/client_context.h"
#include "client/service/header_blocks.h"
#include "platform/log.h"
#include "platform/settings_keys.h"

namespace tvl::service {

namespace {

constexpr const char* kNodePath = "/api/network/get_node_cfg";

}  // namespace

bool RefreshProxyNode(core::ClientContext& ctx, const WorkerEnv& env) {
    ServiceCall call(ctx, env);
    const CallOutcome directory = call.run(req::kNodeDirectory);
    bool stored = false;
    const Json::Value& servers = Member(directory.answer, "server_ips");
    if (directory.success && servers.isArray()) {
        for (Json::ArrayIndex i = 0; i < servers.size() && !stored; ++i) {
            const std::string server = TextOf(Member(servers[i], "server_ip"));
            const int port = IntegerOf(Member(servers[i], "server_port"));
            const std::string url = ServiceUrl(server + ":" + std::to_string(port), kNodePath);
            const CallOutcome node = call.run(req::kNodeConfig, WithTarget(url));
            // A body that is no JSON at all would read as status 0 without a node and wipe the
            // node we have; it counts as a failure of that server instead.
            // A node that would add lines to every later request's head is unusable too.
            const std::string proxyNode = TextOf(Member(node.answer, "proxy_node"));
            if (node.success && node.isJson && FitsHeaderValue(proxyNode)) {
                ctx.proxyNode = proxyNode;
                platform::settings::Write(ctx.iniPath, platform::settings::kProxyNode, proxyNode);
                stored = true;
            }
        }
    }
    call.disconnect();
    return stored;
}

int ReportAppStart(core::ClientContext& ctx, const WorkerEnv& env) {
    const int firstRun = platform::settings::ReadInt(ctx.iniPath, platform::settings::kFirstRun);
    if (firstRun > 0) {
        platform::settings::Write(ctx.iniPath, platform::settings::kFirstRun, "0");
    }
    const int isFirst = firstRun > 0 ? 1 : 0;
    ServiceCall call(ctx, env);
    const CallOutcome out = call.run(
        req::kAppStartReport, WithTarget("/report/appstart?isFirst=" + std::to_string(isFirst)));
    platform::DebugLog(out.httpStatus == -1 ? std::string()
                                            : std::string(call.http().responseBody()));
    call.disconnect();
    return isFirst;
}

void RefreshProxyNodeWorker(core::WorkerParams params, const WorkerEnv& env) {
    RefreshProxyNode(*params.context, env);
}

void ReportAppStartWorker(core::WorkerParams params, const WorkerEnv& env) {
    ReportAppStart(*params.context, env);
}

void RefreshProxyNodeAsync(core::ClientContext& ctx, const WorkerEnv& env,
                           platform::WindowId window) {
    StartWorker(&RefreshProxyNodeWorker, window, &ctx, env);
}

void ReportAppStartAsync(core::ClientContext& ctx, const WorkerEnv& env,
                         platform::WindowId window) {
    StartWorker(&ReportAppStartWorker, window, &ctx, env);
}

}  // namespace tvl::service
