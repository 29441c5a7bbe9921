// Helpers for the simulator's tests: a tiny raw-socket HTTP client (exact bytes out, every
// byte back), a shared RSA key, and a fixture that drives the service handlers directly on a
// virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tools/simulator/service_api.h"
#include "tools/simulator/service_key.h"
#include "tools/simulator/world.h"

namespace tvl::sim::testing {

// One key for the whole test binary: generating RSA keys is slow.
const ServiceKey& SharedKey();

// Connects to 127.0.0.1:port, sends `request`, reads until the peer closes (or `timeoutMs`
// passes) and returns every byte. nullopt when the connection is refused.
std::optional<std::string> RawExchange(std::uint16_t port, std::string_view request,
                                       int timeoutMs = 5000);
// A request as the client's transport would write it; "Connection: close" so the server ends
// the exchange.
std::string RequestBytes(const std::string& method, const std::string& target,
                         const std::map<std::string, std::string>& headers = {},
                         const std::string& body = {}, bool withLength = true);

struct HttpReply {
    int status = -1;  // -1: no complete head
    std::string head;
    std::string body;
    std::string raw;
    bool closedEarly = false;  // fewer body bytes than Content-Length
};
HttpReply ParseReply(const std::string& raw);
// A request to a simulated host; the answer parsed.
HttpReply Http(std::uint16_t port, const std::string& method, const std::string& target,
               const std::map<std::string, std::string>& headers = {},
               const std::string& body = {});
Json::Value JsonOf(const std::string& text);

// Sealed body under the simulator's key and the one-time key text.
struct Sealed {
    std::string body;
    std::string keyText;
};
Sealed Seal(const std::string& plaintext, const ServiceKey& key = SharedKey());

// What a client holds after a log-in.
struct ClientSession {
    int uid = 0;
    std::string sid;
    std::string secret;
    std::string clientId;
};
// Block C: client id, APIV3 token, proxy node.
std::map<std::string, std::string> SignedHeaders(const ClientSession& s, long long nonce = 0);

// A small world every handler test starts from: three products, two accounts and a card.
Json::Value TestSeed();

// Runs the handlers directly, without sockets, on a virtual clock.
class ApiTest : public ::testing::Test {
protected:
    ApiTest();

    Json::Value call(HostRole role, const std::string& method, const std::string& target,
                     const std::string& body = {},
                     const std::map<std::string, std::string>& headers = {});
    ServiceAnswer raw(HostRole role, const std::string& method, const std::string& target,
                      const std::string& body = {},
                      const std::map<std::string, std::string>& headers = {});
    // Logs in through the account host and opens the session secret like the client does.
    ClientSession login(const std::string& mobile, const std::string& password,
                        const std::string& clientId = "PC-0001");
    Json::Value signedCall(const ClientSession& s, HostRole role, const std::string& method,
                           const std::string& target, const std::string& body = {});
    // The SMS code last sent to a mobile (what the admin interface reads).
    std::string lastCode(const std::string& mobile);
    Account& account(const std::string& mobile);

    std::int64_t now_ = 1700000000;
    World world_;
    std::mutex mutex_;
    ServiceApi api_;
};

}  // namespace tvl::sim::testing
