// Feeds arbitrary requests to the simulated hosts' handlers (the service hosts, the update
// service and its admin calls) and their parsers: whatever a peer sends, the simulator answers
// without crashing. Input: one byte choosing the host, then lines
// "METHOD TARGET", "Authorization value", and the rest as the body.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "tools/simulator/envelope.h"
#include "tools/simulator/json_util.h"
#include "tools/simulator/radio_env.h"
#include "tools/simulator/service_api.h"
#include "tools/simulator/update_service.h"

namespace {

using namespace tvl::sim;

struct Fixture {
    Fixture()
        : key(*ServiceKey::Generate(1024)),
          world([] { return 1700000000; }),
          update([] { return 1700000000; }, UpdateKey::Generate()) {
        Json::Value seed;
        ParseJson(R"({"products":[{"id":101,"name":"M","price":20},
                      {"id":201,"name":"F","price":35,"shareable":true,"upgradeFrom":[101]}],
                      "accounts":[{"mobile":"13800138000","password":"secret1",
                      "services":[{"productId":101}]},{"mobile":"13900139000"}],
                      "cards":[{"code":"12345678901234","amount":5}]})",
                  seed);
        world.loadSeed(seed, nullptr);
        world.topology.gatewayPort = 40000;
        api = std::make_unique<ServiceApi>(world, mutex, key);
        update.loadSeed(Json::Value(), nullptr);
    }
    ServiceKey key;
    World world;
    std::mutex mutex;
    std::unique_ptr<ServiceApi> api;
    UpdateService update;
};

// Cuts one line out of the text and moves pos past its newline: "GET /a\nX" from 0 gives "GET /a"
// and pos 7. Without a newline it takes the rest and sets pos to the size, so a further call
// yields an empty line and substr never throws.
std::string Line(const std::string& text, std::size_t& pos) {
    const std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    if (size == 0) {
        return 0;
    }
    const auto role = static_cast<HostRole>(data[0] % 7);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t pos = 0;
    const std::string requestLine = Line(text, pos);
    const std::string authorization = Line(text, pos);
    ServiceRequest request;
    const std::size_t space = requestLine.find(' ');
    request.method = requestLine.substr(0, space);
    request.setTarget(space == std::string::npos ? "/" : requestLine.substr(space + 1));
    request.headers["authorization"] = authorization;
    request.headers["x-client-id"] = "PC-FUZZ";
    request.body = text.substr(pos);
    fixture.api->handle(role, request);
    constexpr HostId kUpdateHosts[] = {HostId::Update, HostId::Upd1, HostId::Upd2};
    fixture.update.handle(kUpdateHosts[data[0] % 3], request);
    // Publishing, server lists, raw lists and wrong digests change what later inputs meet.
    fixture.update.admin(request);

    // The parsers on their own.
    ParseApiToken(authorization);
    OpenSealedBody(fixture.key, request.body);
    Json::Value value;
    if (ParseJson(request.body, value)) {
        RadioFromJson(value);
    }
    ValidUtf8(text);
    return 0;
}
