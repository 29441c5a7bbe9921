// The service's answers are outside input: whatever bytes come, reading them (code page, JSON,
// the value rules, the judgement of every catalogue row) must neither crash nor throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/service/answer.h"
#include "client/service/catalogue.h"
#include "client/service/service_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvl::service;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const Json::Value answer = ParseAnswer(body);
    const Json::Value& payload = Member(answer, "data");
    for (const char* name : {"status", "success", "message", "data", "id", "uid", "session"}) {
        const Json::Value& v = Member(answer, name);
        (void)TruthOf(v);
        (void)IntegerOf(v);
        (void)NumberOf(v);
        (void)TextOf(v);
        (void)TextOf(Member(payload, name));
    }
    const Json::Value& servers = Member(answer, "server_ips");
    if (servers.isArray()) {
        for (Json::ArrayIndex i = 0; i < servers.size(); ++i) {
            (void)TextOf(Member(servers[i], "server_ip"));
            (void)IntegerOf(Member(servers[i], "server_port"));
        }
    }
    for (const RequestDescriptor& row : Catalogue()) {
        const CallOutcome out = JudgeResponse(row, 200, body);
        (void)out.data("id");
    }
    return 0;
}
