#include "platform/wlan/radio_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <memory>

#include "platform/file_util.h"
#include "platform/log.h"

namespace tvl::platform::wlan {
namespace {

bool ParseJson(std::string_view text, Json::Value& root) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors) &&
               root.isObject();
    } catch (const Json::Exception&) {
        // The reader throws instead of failing past its nesting limit: a refused file.
        return false;
    }
}

// Checks types before converting, since JsonCpp throws when a number does not fit the requested
// type. A missing quality leaves the value already in `out`, and missing flags mean 0. A quality
// of 0 or 100 passes, 101 or -1 fails.
bool ReadNetwork(const Json::Value& in, RadioNetwork& out) {
    if (!in.isObject())
        return false;
    const Json::Value& ssid = in["ssid"];
    const Json::Value& quality = in["quality"];
    const Json::Value& flags = in["flags"];
    if (!ssid.isString() || !(quality.isNull() || quality.isIntegral()) ||
        !(flags.isNull() || (flags.isIntegral() && flags.isUInt()))) {
        return false;
    }
    out.ssid = ssid.asString();
    if (out.ssid.empty() || out.ssid.size() > kMaxSsidBytes)
        return false;
    if (!quality.isNull()) {
        if (!quality.isInt() || quality.asInt() < 0 || quality.asInt() > 100)
            return false;
        out.quality = quality.asUInt();
    }
    out.flags = flags.isNull() ? 0 : flags.asUInt();
    return true;
}

// Missing members are accepted and read as no adapter, an empty address and no networks. One bad
// network rejects the whole environment. Entry i of the result matches element i of the JSON
// array, which the edit functions depend on.
std::optional<RadioEnvironment> FromJson(const Json::Value& root) {
    RadioEnvironment env;
    const Json::Value& adapter = root["adapter"];
    const Json::Value& mac = root["mac"];
    const Json::Value& networks = root["networks"];
    if (!(adapter.isNull() || adapter.isBool()) || !(mac.isNull() || mac.isString()) ||
        !(networks.isNull() || networks.isArray())) {
        return std::nullopt;
    }
    env.adapter = adapter.asBool();
    env.mac = mac.asString();
    env.networks.resize(networks.size());
    for (Json::ArrayIndex i = 0; i < networks.size(); ++i) {
        if (!ReadNetwork(networks[i], env.networks[i]))
            return std::nullopt;
    }
    return env;
}

std::string ToText(const Json::Value& root) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, root) + "\n";
}

// Writers rename a new file over the old one, so readers see the old or the new file, never a
// part of one. The file is shared with the simulator (same user): readable by others like any
// other file it writes.
bool ReplaceFile(const std::filesystem::path& path, std::string_view data) {
    if (WriteFileAtomically(path, data, 0644))
        return true;
    DebugLog("wlan sim: cannot replace " + path.string());
    return false;
}

// Serialises read-modify-write cycles of all writers (the client and the simulator). An flock
// on its own open of the lock file, so it also excludes other threads of this process.
class WriterLock {
public:
    // Locks a separate ".lock" file because the data file is replaced by rename: a lock on it
    // would stay with the old file while a new writer locked the new one. A thread that already
    // holds this lock must not build a second one for the same path, as it would wait for itself
    // forever.
    explicit WriterLock(const std::filesystem::path& path)
        : fd_(::open((path.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0)
            return;
        int rc;
        // A signal can interrupt the wait, which is no failure, so the call is repeated.
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        locked_ = rc == 0;
    }
    ~WriterLock() {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    // A copy would close the same descriptor twice and could release the lock early.
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_;
    bool locked_ = false;
};

// Applies `edit` to the file's flags under the writer lock. `edit` gets the parsed environment
// (for the rules) and the JSON array (to change in place, keeping unknown members); it returns
// Ok when it changed something, NotFound to leave the file as it is.
template <typename Edit>
Status EditFlags(const std::filesystem::path& path, Edit edit) {
    WriterLock lock(path);
    if (!lock.locked()) {
        DebugLog("wlan sim: cannot lock " + path.string() + ".lock");
        return Status::Failed;
    }
    const std::optional<std::string> text = ReadWholeFile(path);
    Json::Value root;
    if (!text || !ParseJson(*text, root))
        return Status::NotFound;
    const std::optional<RadioEnvironment> env = FromJson(root);
    if (!env || !env->adapter)
        return Status::NotFound;
    bool changed = false;
    const Status status = edit(*env, root["networks"], changed);
    if (status != Status::Ok || !changed)
        return status;
    return ReplaceFile(path, ToText(root)) ? Status::Ok : Status::Failed;
}

// Sets `changed` only for a real difference and never resets it, so one flag can collect the
// result over several records. Missing flags count as 0, so clearing them is no change.
void SetFlags(Json::Value& record, std::uint32_t flags, bool& changed) {
    if (record["flags"].isNull() && flags == 0)
        return;
    if (!record["flags"].isNull() && record["flags"].asUInt() == flags)
        return;
    record["flags"] = flags;
    changed = true;
}

}  // namespace

std::optional<RadioEnvironment> ParseRadioEnvironment(std::string_view text) {
    Json::Value root;
    if (!ParseJson(text, root))
        return std::nullopt;
    return FromJson(root);
}

// Builds the document from the structure alone, so members that RadioEnvironment does not hold are
// not carried over, unlike in EditFlags.
std::string FormatRadioEnvironment(const RadioEnvironment& env) {
    Json::Value root(Json::objectValue);
    root["adapter"] = env.adapter;
    root["mac"] = env.mac;
    Json::Value& networks = root["networks"] = Json::Value(Json::arrayValue);
    for (const RadioNetwork& n : env.networks) {
        Json::Value record(Json::objectValue);
        record["ssid"] = n.ssid;
        record["quality"] = n.quality;
        record["flags"] = n.flags;
        networks.append(std::move(record));
    }
    return ToText(root);
}

// Gives nullopt for an unreadable file and for invalid content alike.
std::optional<RadioEnvironment> ReadRadioFile(const std::filesystem::path& path) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        return std::nullopt;
    return ParseRadioEnvironment(*text);
}

bool WriteRadioFile(const std::filesystem::path& path, const RadioEnvironment& env) {
    WriterLock lock(path);
    return lock.locked() && ReplaceFile(path, FormatRadioEnvironment(env));
}

Status MarkConnected(const std::filesystem::path& path, std::string_view ssid) {
    return EditFlags(path, [ssid](const RadioEnvironment& env, Json::Value& records,
                                  bool& changed) {
        std::size_t target = env.networks.size();
        for (std::size_t i = 0; i < env.networks.size(); ++i) {
            const RadioNetwork& n = env.networks[i];
            if (n.ssid == ssid && (n.flags & kNetworkHasProfile) == 0) {
                target = i;
                break;
            }
        }
        if (target == env.networks.size())
            return Status::NotFound;
        for (std::size_t i = 0; i < env.networks.size(); ++i) {
            const std::uint32_t flags = i == target ? env.networks[i].flags | kNetworkConnected
                                                    : env.networks[i].flags & ~kNetworkConnected;
            SetFlags(records[static_cast<Json::ArrayIndex>(i)], flags, changed);
        }
        return Status::Ok;
    });
}

Status ClearConnected(const std::filesystem::path& path) {
    return EditFlags(path, [](const RadioEnvironment& env, Json::Value& records, bool& changed) {
        for (std::size_t i = 0; i < env.networks.size(); ++i) {
            SetFlags(records[static_cast<Json::ArrayIndex>(i)],
                     env.networks[i].flags & ~kNetworkConnected, changed);
        }
        return Status::Ok;
    });
}

}  // namespace tvl::platform::wlan
