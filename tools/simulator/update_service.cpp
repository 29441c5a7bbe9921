#include "tools/simulator/update_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/simulator/admin_api.h"
#include "tools/simulator/form.h"
#include "tools/simulator/http_host.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kText = "text/plain";
constexpr const char* kBytes = "application/octet-stream";
constexpr std::string_view kUpdatePrefix = "/update/";
constexpr std::string_view kListName = "FileList.ini";
constexpr std::string_view kSignatureName = "FileList.ini.sig";
constexpr HostId kHosts[] = {HostId::Update, HostId::Upd1, HostId::Upd2};

std::size_t IndexOf(HostId host) {
    return static_cast<std::size_t>(host) - static_cast<std::size_t>(HostId::Update);
}

ServiceAnswer Text(int status, std::string body, const char* type = kText) {
    ServiceAnswer answer;
    answer.httpStatus = status;
    answer.contentType = type;
    answer.body = std::move(body);
    return answer;
}

// Which update servers an admin call means: "upd1", "upd2" or both (missing or "both").
std::optional<std::array<bool, kUpdateServerCount>> ServersOf(const Json::Value& body) {
    const std::string name = TextMember(body, "server", "both");
    if (name == "both") {
        return std::array<bool, kUpdateServerCount>{true, true};
    }
    if (name == "upd1" || name == "upd2") {
        return std::array<bool, kUpdateServerCount>{name == "upd1", name == "upd2"};
    }
    return std::nullopt;
}

}  // namespace

UpdateService::UpdateService(UnixClock clock, std::optional<UpdateKey> key)
    : key_(std::move(key)), catalog_(std::move(clock)) {}

UpdateService::~UpdateService() {
    stop();
}

bool UpdateService::loadSeed(const Json::Value& update, std::string* error) {
    seed_ = update;
    return reset(error);
}

bool UpdateService::reset(std::string* error) {
    std::lock_guard lock(mutex_);
    if (!catalog_.loadSeed(seed_, error)) {
        return false;
    }
    for (UpdateChannel& channel : catalog_.channels()) {
        sign(channel);
    }
    return true;
}

bool UpdateService::start(FaultSet* faults, RequestLog* log, std::string* error) {
    deadSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (deadSocket_ < 0 || ::bind(deadSocket_, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
        ::getsockname(deadSocket_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (error != nullptr) {
            *error = "cannot reserve a loopback port for dead update servers";
        }
        stop();
        return false;
    }
    deadPort_ = ntohs(addr.sin_port);
    // Every host exists before any serves: the server list names the others' ports.
    for (const HostId id : kHosts) {
        hosts_[IndexOf(id)] = std::make_unique<HttpHost>(
            HostName(id), id, [this, id](const ServiceRequest& r) { return handle(id, r); }, faults,
            log);
    }
    for (auto& host : hosts_) {
        if (!host->start(0, error)) {
            stop();
            return false;
        }
    }
    return true;
}

void UpdateService::stop() {
    for (auto& host : hosts_) {
        if (host) {
            host->stop();
        }
    }
    if (deadSocket_ >= 0) {
        ::close(deadSocket_);
        deadSocket_ = -1;
    }
}

bool UpdateService::Serves(HostId host) {
    return host == HostId::Update || host == HostId::Upd1 || host == HostId::Upd2;
}

std::uint16_t UpdateService::port(HostId host) const {
    const HttpHost* h = Serves(host) ? hosts_[IndexOf(host)].get() : nullptr;
    return h != nullptr ? h->port() : 0;
}

bool UpdateService::setDown(HostId host, bool down, std::string* error) {
    auto& h = hosts_[IndexOf(host)];
    return !h || h->setDown(down, error);
}

std::string UpdateService::serviceUrl() const {
    return std::string("http://") + kLoopback + ":" + std::to_string(port(HostId::Update));
}

std::string UpdateService::address(std::string_view name) const {
    const std::uint16_t p = name == "upd1"   ? port(HostId::Upd1)
                            : name == "upd2" ? port(HostId::Upd2)
                                             : deadPort_;
    return std::string(kLoopback) + ":" + std::to_string(p);
}

void UpdateService::sign(UpdateChannel& channel) const {
    channel.signature = key_ ? key_->sign(ServedFileList(channel)) : std::string();
}

ServiceAnswer UpdateService::handle(HostId host, const ServiceRequest& request) {
    if (host == HostId::Update) {
        if (request.path != "/getser") {
            return Text(404, "not found");
        }
        return request.method == "POST" ? serverList() : Text(405, "method not allowed");
    }
    if (request.path == "/getversion") {
        return request.method == "POST" ? versions(request) : Text(405, "method not allowed");
    }
    if (request.path.rfind(kUpdatePrefix, 0) == 0) {
        return request.method == "GET" ? download(IndexOf(host) - 1, request)
                                       : Text(405, "method not allowed");
    }
    return Text(404, "not found");
}

ServiceAnswer UpdateService::serverList() const {
    std::lock_guard lock(mutex_);
    return Text(200,
                catalog_.servers().answer([this](std::string_view name) { return address(name); }));
}

ServiceAnswer UpdateService::versions(const ServiceRequest& request) {
    const std::string key = FormFields::Parse(request.body, true).value("key");
    std::lock_guard lock(mutex_);
    const UpdateChannel* channel = catalog_.channel(key);
    if (channel == nullptr) {
        return Text(404, "no such channel");
    }
    return Text(200, VersionAnswer(*channel));
}

ServiceAnswer UpdateService::download(std::size_t server, const ServiceRequest& request) {
    // "/update/CHANNEL/NAME": a channel holds no "/" or "%"; the name may hold both, escaped or
    // not, and a "?" that the target split off as a query.
    const std::string rest = request.path.substr(kUpdatePrefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
        return Text(404, "not found");
    }
    const std::string channelName = rest.substr(0, slash);
    std::string name = rest.substr(slash + 1);
    if (!request.query.empty()) {
        name += "?" + request.query;
    }
    name = PercentDecode(name, false);

    std::shared_ptr<const std::string> bytes;
    bool corrupt = false;
    {
        std::lock_guard lock(mutex_);
        const UpdateChannel* channel = catalog_.channel(channelName);
        if (channel == nullptr) {
            return Text(404, "no such channel");
        }
        if (name == kListName) {
            return Text(200, ServedFileList(*channel));
        }
        if (name == kSignatureName) {
            return channel->signature.empty() ? Text(404, "not signed")
                                              : Text(200, channel->signature, kBytes);
        }
        const UpdateFile* file = catalog_.findFile(*channel, name);
        if (file == nullptr) {
            return Text(404, "no such file");
        }
        bytes = file->bytes;
        corrupt = file->corrupt[server];
    }
    std::string body = *bytes;
    if (corrupt) {
        if (body.empty()) {
            body = "\xff";
        } else {
            body[0] = static_cast<char>(body[0] ^ 0xff);
        }
    }
    return Text(200, std::move(body), kBytes);
}

ServiceAnswer UpdateService::admin(const ServiceRequest& request) {
    using Call = ServiceAnswer (UpdateService::*)(const Json::Value&);
    static constexpr std::pair<const char*, Call> kCalls[] = {
        {"/admin/update/publish", &UpdateService::publish},
        {"/admin/update/servers", &UpdateService::setServers},
        {"/admin/update/filelist-raw", &UpdateService::rawList},
        {"/admin/update/wrong-md5", &UpdateService::wrongMd5},
    };
    if (request.path == "/admin/update") {
        return request.method == "GET" ? state() : AdminApi::Error(405, "method not allowed");
    }
    for (const auto& [path, call] : kCalls) {
        if (request.path != path) {
            continue;
        }
        if (request.method != "POST") {
            return AdminApi::Error(405, "method not allowed");
        }
        Json::Value body(Json::objectValue);
        if (!request.body.empty() && (!ParseJson(request.body, body) || !body.isObject())) {
            return AdminApi::Error(400, "the body must be a JSON object");
        }
        return (this->*call)(body);
    }
    return AdminApi::Error(404, "no such path");
}

ServiceAnswer UpdateService::state() const {
    std::lock_guard lock(mutex_);
    Json::Value v = catalog_.toJson();
    v["serverList"] = ValidUtf8(
        catalog_.servers().answer([this](std::string_view name) { return address(name); }));
    v["serviceUrl"] = serviceUrl();
    v["deadHost"] = address("dead");
    v["publicKey"] = key_ ? key_->publicKeyBase64() : std::string();
    return AdminApi::Ok(v);
}

ServiceAnswer UpdateService::publish(const Json::Value& body) {
    std::lock_guard lock(mutex_);
    std::string error;
    UpdateChannel* channel = catalog_.publish(body, &error);
    if (channel == nullptr) {
        return AdminApi::Error(400, error);
    }
    sign(*channel);
    return AdminApi::Ok(ChannelToJson(*channel));
}

ServiceAnswer UpdateService::setServers(const Json::Value& body) {
    std::string error;
    auto setup = ServerListSetup::FromJson(body, &error);
    if (!setup) {
        return AdminApi::Error(400, error);
    }
    std::lock_guard lock(mutex_);
    catalog_.servers() = std::move(*setup);
    Json::Value v(Json::objectValue);
    v["serverList"] =
        ValidUtf8(catalog_.servers().answer([this](std::string_view n) { return address(n); }));
    return AdminApi::Ok(v);
}

ServiceAnswer UpdateService::rawList(const Json::Value& body) {
    const std::string signing = TextMember(body, "signature", "sign");
    if (signing != "sign" && signing != "keep" && signing != "none") {
        return AdminApi::Error(400, "\"signature\" must be \"sign\", \"keep\" or \"none\"");
    }
    const bool clear = BoolMember(body, "clear").value_or(false);
    if (!clear && !body["text"].isString()) {
        return AdminApi::Error(400, "\"text\" (the list served verbatim) or \"clear\" is needed");
    }
    std::lock_guard lock(mutex_);
    UpdateChannel* channel =
        catalog_.channel(TextMember(body, "channel", std::string(kShippedChannel)));
    if (channel == nullptr) {
        return AdminApi::Error(404, "no such channel");
    }
    if (clear) {
        channel->rawList.reset();
    } else {
        channel->rawList = body["text"].asString();
    }
    if (signing == "sign") {
        sign(*channel);
    } else if (signing == "none") {
        channel->signature.clear();
    }
    return AdminApi::Ok(ChannelToJson(*channel));
}

ServiceAnswer UpdateService::wrongMd5(const Json::Value& body) {
    const auto servers = ServersOf(body);
    if (!servers) {
        return AdminApi::Error(400, "\"server\" must be \"upd1\", \"upd2\" or \"both\"");
    }
    const bool on = BoolMember(body, "on").value_or(true);
    std::lock_guard lock(mutex_);
    UpdateChannel* channel =
        catalog_.channel(TextMember(body, "channel", std::string(kShippedChannel)));
    if (channel == nullptr) {
        return AdminApi::Error(404, "no such channel");
    }
    const std::string key = TextMember(body, "key");
    for (UpdateFile& file : channel->files) {
        if (file.key == key) {
            for (std::size_t i = 0; i < kUpdateServerCount; ++i) {
                if ((*servers)[i]) {
                    file.corrupt[i] = on;
                }
            }
            return AdminApi::Ok(ChannelToJson(*channel));
        }
    }
    return AdminApi::Error(404, "no such file");
}

}  // namespace tvl::sim
