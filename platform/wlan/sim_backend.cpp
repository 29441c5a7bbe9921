// The `sim` back end: one adapter ("sim0") whose available networks are the records of the radio
// file. The scan runs every second for hours, so the parsed file is cached and read again only
// when stat() shows another file (device, inode, size, modification or change time).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/wlan/backends.h"
#include "platform/wlan/radio_file.h"

namespace tvl::platform::wlan {
namespace {

constexpr const char* kInterfaceId = "sim0";
constexpr const char* kInterfaceDescription = "Simulated wireless adapter";

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};

    static FileStamp Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// What the file said when last read.
enum class FileState { Unknown, Missing, Malformed, NoAdapter, Adapter };

class SimBackend final : public Backend {
public:
    explicit SimBackend(std::filesystem::path path) : path_(std::move(path)) {}

    std::unique_ptr<ClientHandle> open(std::uint32_t clientVersion, Status* status) override;

    // Copies of the cached state, after a refresh.
    bool interfaces(std::vector<InterfaceInfo>& out) {
        std::lock_guard lock(mutex_);
        refresh();
        if (state_ != FileState::Adapter) {
            out.clear();
            return false;
        }
        out.resize(1);
        out[0].id = kInterfaceId;
        out[0].description = kInterfaceDescription;
        out[0].mac = mac_;
        return true;
    }
    Status networks(const std::string& interfaceId, std::vector<AvailableNetwork>& out) {
        std::lock_guard lock(mutex_);
        refresh();
        if (state_ != FileState::Adapter || interfaceId != kInterfaceId) {
            out.clear();
            return Status::NotFound;
        }
        out = networks_;
        return Status::Ok;
    }
    bool hasInterface(const std::string& interfaceId) {
        std::lock_guard lock(mutex_);
        refresh();
        return state_ == FileState::Adapter && interfaceId == kInterfaceId;
    }
    const std::filesystem::path& path() const { return path_; }

private:
    void refresh();
    void load();
    void setState(FileState state);

    const std::filesystem::path path_;
    std::mutex mutex_;
    FileState state_ = FileState::Unknown;
    FileStamp stamp_;
    std::string mac_;
    std::vector<AvailableNetwork> networks_;
};

class SimHandle final : public ClientHandle {
public:
    SimHandle(SimBackend& backend, std::uint32_t version) : backend_(backend), version_(version) {}

    std::uint32_t negotiatedVersion() const override { return version_; }
    Status enumInterfaces(std::vector<InterfaceInfo>& out) override {
        backend_.interfaces(out);
        return Status::Ok;
    }
    Status getAvailableNetworks(const std::string& interfaceId, std::uint32_t /*flags*/,
                                std::vector<AvailableNetwork>& out) override {
        // Every record of the file is listed; the flags only matter to a real radio.
        return backend_.networks(interfaceId, out);
    }
    Status connect(const std::string& interfaceId, const ConnectionParams& params) override {
        if (params.mode != ConnectionMode::DiscoveryUnsecure &&
            params.mode != ConnectionMode::DiscoverySecure) {
            return Status::InvalidParameter;  // the radio file has no profiles to connect with
        }
        if (!backend_.hasInterface(interfaceId))
            return Status::NotFound;
        return MarkConnected(backend_.path(), params.ssid.view());
    }
    Status disconnect(const std::string& interfaceId) override {
        if (!backend_.hasInterface(interfaceId))
            return Status::NotFound;
        return ClearConnected(backend_.path());
    }

private:
    SimBackend& backend_;
    std::uint32_t version_;
};

std::unique_ptr<ClientHandle> SimBackend::open(std::uint32_t clientVersion, Status* status) {
    if (clientVersion != 1 && clientVersion != 2) {
        if (status)
            *status = Status::InvalidParameter;
        return nullptr;
    }
    if (status)
        *status = Status::Ok;
    return std::make_unique<SimHandle>(*this, clientVersion);
}

void SimBackend::refresh() {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        networks_.clear();
        setState(FileState::Missing);
        return;
    }
    if (state_ != FileState::Missing && state_ != FileState::Unknown &&
        FileStamp::Of(st) == stamp_) {
        return;
    }
    load();
}

void SimBackend::load() {
    networks_.clear();
    mac_.clear();
    // Stamp and content come from the same open file, so a replacement in between is seen at
    // the next refresh rather than lost.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        setState(FileState::Missing);
        return;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    stamp_ = FileStamp::Of(st);

    const std::optional<RadioEnvironment> env = ParseRadioEnvironment(text);
    if (!env) {
        setState(FileState::Malformed);
        return;
    }
    if (!env->adapter) {
        setState(FileState::NoAdapter);
        return;
    }
    mac_ = env->mac;
    networks_.resize(env->networks.size());
    for (std::size_t i = 0; i < env->networks.size(); ++i) {
        const RadioNetwork& in = env->networks[i];
        AvailableNetwork& out = networks_[i];
        out.ssid.assign(in.ssid);
        out.profileName = (in.flags & kNetworkHasProfile) != 0 ? in.ssid : std::string();
        out.bssType = BssType::Infrastructure;
        out.signalQuality = in.quality;
        out.flags = in.flags;
    }
    setState(FileState::Adapter);
}

// Logs changes only: the state is checked every second.
void SimBackend::setState(FileState state) {
    if (state == state_)
        return;
    state_ = state;
    const std::string file = path_.string();
    switch (state) {
        case FileState::Missing:
            DebugLog("wlan sim: " + file + " is missing; no wireless adapter");
            break;
        case FileState::Malformed:
            DebugLog("wlan sim: " + file + " is not a radio environment; no wireless adapter");
            break;
        case FileState::NoAdapter:
            DebugLog("wlan sim: " + file + " has no adapter");
            break;
        case FileState::Adapter:
            DebugLog("wlan sim: adapter present (" + file + ")");
            break;
        case FileState::Unknown:
            break;
    }
}

}  // namespace

std::unique_ptr<Backend> CreateSimBackend(std::filesystem::path radioFile) {
    return std::make_unique<SimBackend>(std::move(radioFile));
}

}  // namespace tvl::platform::wlan
