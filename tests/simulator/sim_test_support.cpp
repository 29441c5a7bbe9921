/*
 * Gives the simulator's tests two ways in: real bytes over a loopback socket, or direct calls to
 * the service handlers. On the socket path a request is built as text, exchanged until the peer
 * closes, and split into status, head and body. On the direct path a fixture loads a small seed
 * into a world, logs in with a sealed body, opens the session secret with that body's one-time
 * key, and signs later calls with it. Both sealing and handlers use one shared key, without which
 * the log-in could not be opened.
 */
#include "tests/simulator/sim_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>

#include "client/service/crypto/crypto.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim::testing {

namespace svc = tvl::service;

// Made on the first call and kept until the process ends, so the returned reference can be held by
// the ServiceApi of every fixture.
const ServiceKey& SharedKey() {
    static const ServiceKey key = *ServiceKey::Generate(1024);
    return key;
}

// Only a failed socket or connect gives nullopt. A timeout or a broken connection afterwards
// returns whatever arrived, possibly an empty string.
std::optional<std::string> RawExchange(std::uint16_t port, std::string_view request,
                                       int timeoutMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::string_view rest = request;
    while (!rest.empty()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE would end the test binary.
        const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            // Goes on to read even so, as a server may answer and close before it has taken the
            // whole request.
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    for (;;) {
        // Worked out afresh on each pass, so timeoutMs limits the whole answer; a peer sending one
        // byte at a time cannot stretch it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // A signal interrupted the call, which says nothing about the connection, so the read is
        // tried again while time is left.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string RequestBytes(const std::string& method, const std::string& target,
                         const std::map<std::string, std::string>& headers, const std::string& body,
                         bool withLength) {
    std::string out = method + " " + target + " HTTP/1.1\r\n";
    // With withLength false the body still goes out but unannounced, which lets a test send a
    // request whose length is missing.
    if (withLength && !body.empty()) {
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        out += "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";
    }
    for (const auto& [name, value] : headers) {
        out += name + ": " + value + "\r\n";
    }
    out += "Host: 127.0.0.1\r\nUser-Agent: sim-test\r\nConnection: close\r\n\r\n";
    return out + body;
}

HttpReply ParseReply(const std::string& raw) {
    HttpReply reply;
    reply.raw = raw;
    const std::size_t end = raw.find("\r\n\r\n");
    // Leaves status at -1 with only raw filled, so a cut-off or foreign answer cannot pass for an
    // HTTP status.
    if (end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) {
        return reply;
    }
    // The +2 keeps the line end of the last header; the body starts after all four characters of
    // the blank line.
    reply.head = raw.substr(0, end + 2);
    // Reads the number after the first space: "HTTP/1.1 200 OK" gives 200.
    reply.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    reply.body = raw.substr(end + 4);
    const std::size_t cl = reply.head.find("Content-Length: ");
    if (cl != std::string::npos) {
        // 16 is the length of "Content-Length: ". With 100 announced and 40 received, closedEarly
        // becomes true; without the header it stays false.
        const auto length = static_cast<std::size_t>(std::atoll(reply.head.c_str() + cl + 16));
        reply.closedEarly = reply.body.size() < length;
    }
    return reply;
}

HttpReply Http(std::uint16_t port, const std::string& method, const std::string& target,
               const std::map<std::string, std::string>& headers, const std::string& body) {
    const auto raw = RawExchange(port, RequestBytes(method, target, headers, body));
    // A refused connection also ends up as status -1, so callers check one value for both
    // failures.
    return raw ? ParseReply(*raw) : HttpReply{};
}

Json::Value JsonOf(const std::string& text) {
    Json::Value v;
    ParseJson(text, v);
    return v;
}

// The key text must be kept until the reply comes, as the session secret in a log-in reply opens
// only with it.
Sealed Seal(const std::string& plaintext, const ServiceKey& key) {
    const auto sealed = svc::SealRequestBodyWithKey(plaintext, key.publicKeyBase64());
    return {sealed.body, sealed.keyText};
}

std::map<std::string, std::string> SignedHeaders(const ClientSession& s, long long nonce) {
    // 0 means "no nonce given" and selects a fixed one, so all calls made through signedCall carry
    // the same nonce.
    if (nonce == 0) {
        nonce = 1700000000000LL;
    }
    return {{"X-CLIENT-ID", s.clientId},
            {"Authorization",
             "APIV3 " + svc::MakeApiTokenFrom("tavrinlink", s.uid, nonce, 32, s.sid, s.secret)},
            {"X-Proxy-Node", "node-sh-01"}};
}

// Tests depend on these values: the uids 10001 and 10002, the limits of 2, and the second account
// having no service. Changing one means checking the tests that expect it.
Json::Value TestSeed() {
    return JsonOf(R"({
      "passwordKeyText": "c2dfcKekoS2xTADcaZ8hXT==",
      "nodes": ["node-a", "node-b"],
      "products": [
        {"id": 101, "name": "Monthly", "days": 30, "price": 20.0, "promo": "30 days"},
        {"id": 201, "name": "Family", "days": 30, "price": 35.0, "shareable": true,
         "shareLimit": 2, "upgradeFrom": [101], "upgradePrice": 15.0},
        {"id": 301, "name": "Trial", "days": 1, "price": 0, "defaultTimeAdd": 2},
        {"id": 401, "name": "Video", "type": 3, "days": 30, "price": 5.0}
      ],
      "accounts": [
        {"mobile": "13800138000", "password": "secret1", "uid": 10001, "balance": 50,
         "maxDevices": 2, "services": [{"productId": 101, "days": 10}]},
        {"mobile": "13900139000", "password": "secret2", "uid": 10002, "balance": 0}
      ],
      "cards": [{"code": "12345678901234", "amount": 30}]
    })");
}

// The clock lambda reads now_ each time it is called, so a test moves time by assigning to now_.
// That member is declared before world_, and so is ready when the world is built.
ApiTest::ApiTest() : world_([this] { return now_; }), api_(world_, mutex_, SharedKey()) {
    std::string error;
    EXPECT_TRUE(world_.loadSeed(TestSeed(), &error)) << error;
    // Nothing listens on these ports; they only give the handlers values to compare and to put in
    // URLs. There is one node port for each of the two nodes in the seed.
    world_.topology.gatewayPort = 40000;
    world_.topology.billingPort = 40001;
    world_.topology.nodePorts = {40002, 40003};
}

ServiceAnswer ApiTest::raw(HostRole role, const std::string& method, const std::string& target,
                           const std::string& body,
                           const std::map<std::string, std::string>& headers) {
    ServiceRequest request;
    request.method = method;
    request.setTarget(target);
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        for (char& c : lower) {
            // Header names are stored in lower case, the form in which they are handed to the
            // handlers here. The cast to unsigned char is needed because tolower is undefined for
            // negative values.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        request.headers[lower] = value;
    }
    request.body = body;
    return api_.handle(role, request);
}

// For answers whose refusal is inside the JSON. A test that expects another HTTP status or a body
// that is not JSON has to use raw().
Json::Value ApiTest::call(HostRole role, const std::string& method, const std::string& target,
                          const std::string& body,
                          const std::map<std::string, std::string>& headers) {
    const ServiceAnswer answer = raw(role, method, target, body, headers);
    EXPECT_EQ(answer.httpStatus, 200) << target;
    Json::Value v;
    EXPECT_TRUE(ParseJson(answer.body, v)) << answer.body;
    return v;
}

ClientSession ApiTest::login(const std::string& mobile, const std::string& password,
                             const std::string& clientId) {
    const Sealed sealed = Seal("name=" + mobile + "&password=" + password +
                               "&device=32&nonce=1700000000000&app=tavrinlink");
    const Json::Value answer = call(HostRole::Account, "POST", "/v2/api/user/login", sealed.body,
                                    {{"X-CLIENT-ID", clientId}, {"X-Proxy-Node", ""}});
    EXPECT_EQ(answer["status"].asInt(), 200) << WriteJson(answer);
    EXPECT_TRUE(answer["success"].asBool());
    ClientSession s;
    s.uid = answer["data"]["uid"].asInt();
    s.sid = answer["data"]["sid"].asString();
    // Opens the secret with the key text of the very body sent above; a second Seal would bring
    // another key.
    s.secret = svc::OpenSealedValue(answer["data"]["session"].asString(), sealed.keyText);
    s.clientId = clientId;
    return s;
}

Json::Value ApiTest::signedCall(const ClientSession& s, HostRole role, const std::string& method,
                                const std::string& target, const std::string& body) {
    return call(role, method, target, body, SignedHeaders(s));
}

std::string ApiTest::lastCode(const std::string& mobile) {
    const Verification* v = world_.lastVerificationFor(mobile);
    // An empty string means that no code was sent to this mobile.
    return v != nullptr ? v->code : std::string();
}

// Returns the world's own object and not a copy, so tests can change an account between calls and
// see what the handlers did to it.
Account& ApiTest::account(const std::string& mobile) {
    Account* a = world_.accountByMobile(mobile);
    EXPECT_NE(a, nullptr) << mobile;
    return *a;
}

}  // namespace tvl::sim::testing
