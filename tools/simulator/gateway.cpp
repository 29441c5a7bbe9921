/*
 * Answers raw HTTP requests with whole byte strings, which lets it send replies that no ordinary
 * HTTP server would, such as JSON without a head or a head that is never finished. serve() reads
 * one request, splits its request line by hand, takes a fault for its path and logs it. It then
 * gets the reply from answer() or, when the fault carries a status, builds an error itself, and
 * malforms or cuts the bytes last. answer() holds the shared mutex while it reads and changes the
 * world, so a caller must not already hold that mutex.
 */
#include "tools/simulator/gateway.h"

#include "tools/simulator/form.h"
#include "tools/simulator/http_host.h"
#include "tools/simulator/json_util.h"
#include "tools/simulator/messages.h"

namespace tvl::sim {

namespace {

constexpr int kReadTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 10000;
constexpr const char* kInternetPage =
    "<html><head><title>Welcome</title></head><body><p>You are on the Internet.</p></body>"
    "</html>";
constexpr const char* kPortalPage =
    "<html><head><title>Tavrin hotspot</title></head><body><p>Sign in with the Tavrin client "
    "to use this hotspot.</p></body></html>";

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The text has no status line or headers, and serve() sends it as it stands, so the JSON is the
// first thing on the wire.
std::string BareJson(int status, const char* message) {
    Json::Value v(Json::objectValue);
    v["status"] = status;
    v["message"] = message;
    return WriteJson(v);
}

}  // namespace

// extraHeaders is placed directly before the empty line that ends the head, so each header line in
// it must bring its own "\r\n". The length counts bytes, not characters.
std::string HttpAnswer(int status, const std::string& contentType, const std::string& body,
                       const std::string& extraHeaders) {
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
           "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           extraHeaders + "\r\n" + body;
}

// The world, mutex, faults and log are held by reference and must outlive the gateway. The
// callback captures this, so the object must stay in place while the server runs.
Gateway::Gateway(World& world, std::mutex& mutex, std::filesystem::path radioFile, FaultSet& faults,
                 RequestLog& log)
    : world_(world),
      mutex_(mutex),
      radioFile_(std::move(radioFile)),
      faults_(faults),
      log_(log),
      server_([this](int fd) { serve(fd); }) {}

Gateway::~Gateway() {
    stop();
}

bool Gateway::start(std::uint16_t port, std::string* error) {
    return server_.start(port, error);
}

void Gateway::stop() {
    server_.stop();
}

std::string Gateway::intercept(const std::string& target, const RadioEnvironment& radio) {
    const Topology& t = world_.topology;
    const std::string port = std::to_string(t.gatewayPort);
    const std::string original = "http://" + t.gatewayAddress + ":" + port + target;
    const std::string location = "http://" + t.gatewayAddress + ":" + port +
                                 "/portal?gw_address=" + t.gatewayAddress + "&gw_port=" + port +
                                 "&gw_id=" + t.gatewayId + "&mac=" + radio.mac +
                                 "&url=" + PercentEncode(original);
    // No empty line: the client's transport never completes this head.
    return "HTTP/1.0 307 Temporary Redirect\r\nServer: tavrin-gw\r\nLocation: " + location +
           "\r\nContent-Type: text/html\r\n";
}

std::string Gateway::answer(const std::string& method, const std::string& target) {
    const std::size_t q = target.find('?');
    const std::string path = target.substr(0, q);
    const FormFields query =
        FormFields::Parse(q == std::string::npos ? "" : target.substr(q + 1), true);
    // Held until return, so the account pointers, the ticket and the authorisation check below all
    // see one state of the world. It also covers the read of the radio file and the call of
    // intercept().
    std::lock_guard lock(mutex_);
    if (path == "/auth") {
        // The flag separates the two kinds of ticket: startNetwork() adds them with false for
        // "/auth", stopNetwork() with true for "/logout". A missing ticket and a missing account
        // both leave account null, so the check below also guards the later uses of ticket.
        const auto ticket = world_.takeTicket(query.value("token"), false);
        Account* account = ticket ? world_.accountByUid(ticket->uid) : nullptr;
        if (account == nullptr) {
            return BareJson(401, msg::kGatewayTicketBad);
        }
        Device device;
        device.clientId = ticket->clientId;
        device.method = "PC客户端";
        // The address comes from the ticket, as given to startNetwork(), and not from the radio
        // file.
        device.mac = ticket->mac;
        world_.bringOnline(*account, device);
        return BareJson(200, msg::kGatewayAuthorised);
    }
    if (path == "/logout") {
        const auto ticket = world_.takeTicket(query.value("token"), true);
        Account* account = ticket ? world_.accountByUid(ticket->uid) : nullptr;
        if (account == nullptr) {
            return BareJson(401, msg::kGatewayLogoutBad);
        }
        world_.takeOffline(*account, ticket->clientId, "");
        return BareJson(200, msg::kGatewayLoggedOut);
    }
    // The gateway's own three paths are answered before the radio file is read, so they work
    // whatever network the PC is on.
    if (path == "/portal") {
        return HttpAnswer(200, "text/html; charset=utf-8", kPortalPage);
    }
    const RadioEnvironment radio = ReadRadioFile(radioFile_);
    if (!radio.connectedSsid()) {
        // serve() sends nothing for an empty string and just finishes the connection.
        return {};
    }
    if (radio.onServiceNetwork() && !world_.macAuthorised(radio.mac)) {
        return intercept(target, radio);
    }
    // An answer to HEAD carries no body, so the page is left out here.
    if (method == "HEAD") {
        return HttpAnswer(200, "text/html", "");
    }
    return HttpAnswer(200, "text/html; charset=utf-8", kInternetPage);
}

void Gateway::serve(int fd) {
    if (faults_.down(HostId::Gateway)) {
        return;  // closed at once, without a byte
    }
    std::string request;
    std::size_t headLength = 0;
    if (!ReadHttpRequest(fd, server_.stopFlag(), kReadTimeoutMs, request, headLength)) {
        return;
    }
    // Request line: method, target, version.
    const std::size_t lineEnd = request.find("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const std::size_t s1 = line.find(' ');
    // Without a first space s2 becomes npos too, so one check covers both. For "GET /a HTTP/1.1"
    // s1 is 3 and s2 is 6, which gives the method "GET" and the two characters "/a" as target.
    const std::size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
    if (s2 == std::string::npos) {
        // This leaves before the fault and log steps, so an unreadable request line uses up no
        // fault and adds no log entry.
        SendAll(fd, HttpAnswer(400, "text/plain", "bad request"), kSendTimeoutMs);
        FinishConnection(fd, server_.stopFlag());
        return;
    }
    const std::string method = line.substr(0, s1);
    const std::string target = line.substr(s1 + 1, s2 - s1 - 1);

    // Faults are matched on the path without its query. The fault is taken before the entry is
    // logged so that the entry can say whether one applied.
    const auto fault = faults_.take(HostId::Gateway, target.substr(0, target.find('?')));
    LoggedRequest entry;
    entry.host = HostId::Gateway;
    entry.method = method;
    entry.target = target;
    std::size_t pos = lineEnd + 2;
    // headLength includes the empty line, whose two bytes are left out here. In "GET /
    // HTTP/1.1\r\nA: b\r\n\r\n" headLength is 24, the one field starts at 16, and the loop ends at
    // 22.
    while (pos < headLength - 2) {
        const std::size_t end = request.find("\r\n", pos);
        const std::string field = request.substr(pos, end - pos);
        const std::size_t colon = field.find(':');
        std::string value = colon == std::string::npos ? "" : field.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.erase(0, 1);
        }
        // A line without a colon is kept with the whole line as its name and an empty value.
        entry.headers.emplace_back(field.substr(0, colon), value);
        pos = end + 2;
    }
    entry.body = request.substr(headLength);
    entry.faulted = fault.has_value();
    // Logged before the delay, so a request whose delay is cut short still shows up in the log.
    log_.add(std::move(entry));

    if (fault && fault->delayMs > 0 && !faults_.delay(fault->delayMs)) {
        return;
    }
    std::string bytes;
    // An injected status skips answer(), so no ticket is taken and no device changes state. With
    // status 0 the request does its full work, and only the bytes may be spoiled afterwards.
    if (fault && fault->status != 0) {
        const std::string extra =
            fault->location.empty() ? "" : "Location: " + fault->location + "\r\n";
        bytes =
            HttpAnswer(fault->status, "application/json", InjectedErrorBody(fault->status), extra);
    } else {
        bytes = answer(method, target);
    }
    if (fault && fault->malformed) {
        // This replaces the head as well, whereas HttpHost replaces just the body.
        bytes = std::string(kMalformedBody);
    }
    if (fault && fault->truncate) {
        // Half of all the bytes, head included and rounded down: 101 bytes become 50.
        bytes.resize(bytes.size() / 2);
    }
    if (!bytes.empty()) {
        SendAll(fd, bytes, kSendTimeoutMs);
    }
    FinishConnection(fd, server_.stopFlag());
}

}  // namespace tvl::sim
