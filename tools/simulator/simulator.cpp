#include "tools/simulator/simulator.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "client/service/crypto/crypto.h"
#include "tools/simulator/admin_api.h"
#include "tools/simulator/gateway.h"
#include "tools/simulator/http_host.h"
#include "tools/simulator/json_util.h"
#include "tools/simulator/update_service.h"
#include "tools/simulator/web_host.h"

namespace tvl::sim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kDefaultMac = "00:11:22:33:44:55";

HostRole RoleOf(HostId id) {
    switch (id) {
        case HostId::Account:
            return HostRole::Account;
        case HostId::Network:
            return HostRole::Network;
        case HostId::Billing:
            return HostRole::Billing;
        case HostId::Analytics:
            return HostRole::Analytics;
        case HostId::Config:
            return HostRole::Config;
        case HostId::Node1:
            return HostRole::Node1;
        case HostId::Node2:
            return HostRole::Node2;
        case HostId::Gateway:
        case HostId::Update:
        case HostId::Upd1:
        case HostId::Upd2:
            break;
    }
    return HostRole::Account;
}

}  // namespace

// world_ reads options_.clock, not the parameter, which has been moved from by then. This relies
// on options_ being declared before world_.
Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), world_(options_.clock ? options_.clock : RealUnixClock()) {}

Simulator::~Simulator() {
    stop();
}

bool Simulator::loadSeed(std::string* error) {
    std::lock_guard lock(worldMutex_);
    if (!world_.loadSeed(seed_, error)) {
        return false;
    }
    if (world_.passwordKeyText.empty()) {
        world_.passwordKeyText = passwordKeyText_;
    }
    return update_->loadSeed(seed_.get("update", Json::Value()), error);
}

// A radio environment in the seed is always written. Without one, start() keeps a file that
// already exists, while reset() passes overwrite and puts the default back.
bool Simulator::seedRadio(bool overwrite, std::string* error) {
    std::optional<RadioEnvironment> radio;
    {
        // Only the copy is made under the lock; the file is written after it is released.
        std::lock_guard lock(worldMutex_);
        radio = world_.seedRadio;
    }
    if (!radio) {
        if (!overwrite && std::filesystem::exists(radioPath_)) {
            return true;
        }
        radio = RadioEnvironment{true, kDefaultMac, {}};
    }
    return WriteRadioFile(radioPath_, *radio, error);
}

bool Simulator::start(std::string* error) {
    if (started_) {
        return Fail(error, "already started");
    }
    // Seed document.
    if (options_.seed) {
        seed_ = *options_.seed;
    } else if (!options_.seedPath.empty()) {
        std::ifstream in(options_.seedPath, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in || !ParseJson(text.str(), seed_)) {
            return Fail(error,
                        "cannot read the seed file " + options_.seedPath.string() + " as JSON");
        }
    } else {
        seed_ = Json::Value(Json::objectValue);
    }
    // Key pair.
    if (options_.key) {
        key_ = options_.key;
    } else if (!options_.keyPath.empty() && std::filesystem::exists(options_.keyPath)) {
        key_ = ServiceKey::LoadPem(options_.keyPath, error);
        if (!key_) {
            return false;
        }
    } else {
        key_ = ServiceKey::Generate(1024);
        if (!key_) {
            return Fail(error, "RSA key generation failed");
        }
        if (!options_.keyPath.empty() && !key_->SavePem(options_.keyPath, error)) {
            return false;
        }
    }
    std::optional<UpdateKey> updateKey = options_.updateKey;
    if (!updateKey && !options_.updateKeyPath.empty()) {
        updateKey = UpdateKey::LoadOrCreate(options_.updateKeyPath, error);
        if (!updateKey) {
            return false;
        }
    }
    update_ = std::make_unique<UpdateService>(options_.clock ? options_.clock : RealUnixClock(),
                                              std::move(updateKey));
    // Radio environment file.
    radioPath_ = options_.radioPath;
    if (radioPath_.empty()) {
        if (options_.endpointsOut.empty()) {
            return Fail(error, "a radio file path or an endpoints file path is needed");
        }
        radioPath_ = options_.endpointsOut.parent_path() / "radio.json";
    }
    radioPath_ = std::filesystem::absolute(radioPath_);
    passwordKeyText_ = TextMember(seed_, "passwordKeyText");
    if (passwordKeyText_.empty()) {
        passwordKeyText_ = tvl::service::RandomKeyText();
    }
    if (!loadSeed(error) || !seedRadio(false, error)) {
        return false;
    }

    api_ = std::make_unique<ServiceApi>(world_, worldMutex_, *key_);
    admin_ = std::make_unique<AdminApi>(*this);
    faults_.restart();
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
        const auto id = static_cast<HostId>(i);
        const HostRole role = RoleOf(id);
        hosts_[i] = std::make_unique<HttpHost>(
            HostName(id), id,
            [this, role](const ServiceRequest& request) { return api_->handle(role, request); },
            &faults_, &requests_);
        bool bound = false;
        if (id == HostId::Config && options_.configPort != 0) {
            // The directory's fixed port when it is free; the endpoints file names the port
            // either way.
            bound = hosts_[i]->start(options_.configPort, nullptr);
        }
        if (!bound && !hosts_[i]->start(0, error)) {
            stop();
            return false;
        }
    }
    if (!update_->start(&faults_, &requests_, error)) {
        stop();
        return false;
    }
    gateway_ = std::make_unique<Gateway>(world_, worldMutex_, radioPath_, faults_, requests_);
    if (!gateway_->start(0, error)) {
        stop();
        return false;
    }
    adminHost_ = std::make_unique<HttpHost>(
        "admin", HostId::Account,
        [this](const ServiceRequest& request) { return admin_->handle(request); }, nullptr,
        nullptr);
    if (!adminHost_->start(0, error)) {
        stop();
        return false;
    }
    web_ = std::make_unique<WebHost>();
    if (!web_->start(error)) {
        stop();
        return false;
    }
    {
        std::lock_guard lock(worldMutex_);
        world_.topology.gatewayPort = gateway_->port();
        world_.topology.nodePorts = {port(HostId::Node1), port(HostId::Node2)};
        world_.topology.billingPort = port(HostId::Billing);
    }
    started_ = true;
    if (!options_.endpointsOut.empty() &&
        !WriteFileAtomically(options_.endpointsOut, endpointsIni(), error)) {
        stop();
        return false;
    }
    return true;
}

void Simulator::stop() {
    faults_.stop();
    if (web_) {
        web_->stop();
    }
    if (adminHost_) {
        adminHost_->stop();
    }
    for (auto& host : hosts_) {
        if (host) {
            host->stop();
        }
    }
    if (gateway_) {
        gateway_->stop();
    }
    if (update_) {
        update_->stop();
    }
    started_ = false;
}

std::uint16_t Simulator::port(HostId host) const {
    if (host == HostId::Gateway) {
        return gateway_ ? gateway_->port() : 0;
    }
    if (UpdateService::Serves(host)) {
        return update_ ? update_->port(host) : 0;
    }
    const auto& h = hosts_[static_cast<std::size_t>(host)];
    return h ? h->port() : 0;
}

std::uint16_t Simulator::adminPort() const {
    return adminHost_ ? adminHost_->port() : 0;
}

std::uint16_t Simulator::webPort() const {
    return web_ ? web_->port() : 0;
}

std::string Simulator::hostPort(HostId host) const {
    return std::string(kLoopback) + ":" + std::to_string(port(host));
}

std::string Simulator::probeUrl() const {
    return "http://" + hostPort(HostId::Gateway) + Gateway::kProbePath;
}

std::string Simulator::endpointsIni() const {
    std::string ini = "[endpoints]\n";
    ini += "accountHost=" + hostPort(HostId::Account) + "\n";
    ini += "networkHost=" + hostPort(HostId::Network) + "\n";
    ini += "billingHost=" + hostPort(HostId::Billing) + "\n";
    ini += "analyticsHost=" + hostPort(HostId::Analytics) + "\n";
    ini += "configHost=" + hostPort(HostId::Config) + "\n";
    ini += "probeUrl=" + probeUrl() + "\n";
    ini += web_->endpointsLines();
    ini += "servicePublicKey=" + key_->publicKeyBase64() + "\n";
    ini += "passwordKeyText=" + passwordKeyText_ + "\n";
    ini += "wlanBackend=sim:" + radioPath_.string() + "\n";
    ini += "updateServiceUrl=" + update_->serviceUrl() + "\n";
    if (update_->key()) {
        ini += "updatePublicKey=" + update_->key()->publicKeyBase64() + "\n";
    }
    ini += "\n[simulator]\n";
    ini += "adminUrl=http://" + std::string(kLoopback) + ":" + std::to_string(adminPort()) + "\n";
    ini += "gatewayHost=" + hostPort(HostId::Gateway) + "\n";
    ini += "node1Host=" + hostPort(HostId::Node1) + "\n";
    ini += "node2Host=" + hostPort(HostId::Node2) + "\n";
    ini += "upd1Host=" + hostPort(HostId::Upd1) + "\n";
    ini += "upd2Host=" + hostPort(HostId::Upd2) + "\n";
    ini += "radioFile=" + radioPath_.string() + "\n";
    ini += "pid=" + std::to_string(::getpid()) + "\n";
    return ini;
}

// Stops at the first step that fails, leaving the later ones undone. It uses clearFaultsLocked
// because controlMutex_ is already held and a std::mutex cannot be locked twice by one thread.
bool Simulator::reset(std::string* error) {
    std::lock_guard lock(controlMutex_);
    if (!clearFaultsLocked(std::nullopt, error)) {
        return false;
    }
    requests_.clear();
    if (!loadSeed(error)) {
        return false;
    }
    return seedRadio(true, error);
}

bool Simulator::setFault(HostId host, const FaultSpec& desc, std::string* error) {
    std::lock_guard lock(controlMutex_);
    return setFaultLocked(host, desc, error);
}

bool Simulator::setFaultLocked(HostId host, const FaultSpec& desc, std::string* error) {
    if (UpdateService::Serves(host)) {
        if (update_ && !update_->setDown(host, desc.down, error)) {
            return false;
        }
    } else if (host != HostId::Gateway) {
        auto& h = hosts_[static_cast<std::size_t>(host)];
        if (h && !h->setDown(desc.down, error)) {
            return false;
        }
    }
    faults_.set(host, desc);
    return true;
}

bool Simulator::clearFaults(std::optional<HostId> host, std::string* error) {
    std::lock_guard lock(controlMutex_);
    return clearFaultsLocked(host, error);
}

// Clearing means setting a default FaultSpec; no host given means every host, the gateway
// included.
bool Simulator::clearFaultsLocked(std::optional<HostId> host, std::string* error) {
    for (std::size_t i = 0; i < kHostCount; ++i) {
        const auto id = static_cast<HostId>(i);
        if ((!host || *host == id) && !setFaultLocked(id, FaultSpec{}, error)) {
            return false;
        }
    }
    return true;
}

bool Simulator::setRadio(const RadioEnvironment& radio, std::string* error) {
    return WriteRadioFile(radioPath_, radio, error);
}

}  // namespace tvl::sim
