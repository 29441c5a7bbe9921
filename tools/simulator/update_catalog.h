// The update service's releases: per channel the versions of the version answer, the release
// notes and the files of the must and default sets, from which the file list is written; and
// what the server-list host answers. The simulator writes its own lists and digests (it shares
// no code with the updater), so a fault in one cannot hide the same fault in the other. A plain
// model: not thread safe, UpdateService serialises every access.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::sim {

enum class UpdateSet { Must, Default };

// The two update servers, by index.
inline constexpr std::size_t kUpdateServerCount = 2;

struct UpdateFile {
    std::string key;  // as listed, e.g. "skin\\tray.png"
    UpdateSet set = UpdateSet::Default;
    std::shared_ptr<const std::string> bytes;
    std::string md5;   // lower-case hex of `bytes`
    std::string time;  // listed right after the digest
    // Servers that send altered bytes under the listed digest.
    std::array<bool, kUpdateServerCount> corrupt{};
};

struct UpdateChannel {
    std::string name;
    std::string defaultVersion;
    std::string mustVersion;
    std::string notes;  // "@" separates lines
    std::vector<UpdateFile> files;
    std::optional<std::string> rawList;  // served instead of the written list when set
    std::string signature;               // of the list served; empty: none is served
};

// The shipped channel and versions (what a fresh installation's "UpConfig.ini" holds), so a
// fresh installation sees no update.
inline constexpr std::string_view kShippedChannel = "1.0";
inline constexpr std::string_view kShippedDefaultVersion = "1.3.0210.0";
inline constexpr std::string_view kShippedMustVersion = "1.0.0.0";
inline constexpr std::string_view kShippedNotes = "当前已是最新版本";

// 32 lower-case hex digits of the RFC 1321 digest.
std::string Md5Text(std::string_view bytes);
// `size` reproducible pseudo-random bytes of `seed`.
std::string SeededBytes(std::uint64_t seed, std::size_t size);
// The file's name in a download address: the first space as "+", "\" as "/".
std::string WireName(std::string_view key);
// "YYYY-MM-DD HH:MM:SS" of seconds since 1970 in local time.
std::string LocalTimeText(std::int64_t unixSeconds);

// The list as the channel's servers send it: sections "Version" (the version answer's two
// versions), "MustList" and "DefaultList", keys in publishing order, CR LF line ends.
std::string WriteFileList(const UpdateChannel& channel);
// The list served: the raw text when one is set, else the written list.
std::string ServedFileList(const UpdateChannel& channel);
// "default|must|notes".
std::string VersionAnswer(const UpdateChannel& channel);
// The channel as the admin interface shows it.
Json::Value ChannelToJson(const UpdateChannel& channel);

// What the server-list host answers: the literal "no", a raw text, or lines, each a symbolic
// server ("upd1", "upd2", "dead": an address that refuses connections) or a verbatim line.
struct ServerListSetup {
    enum class Mode { Lines, No, Raw };
    Mode mode = Mode::Lines;
    std::vector<std::string> lines = {"upd1", "upd2"};
    std::string raw;

    // Parses the admin's description ({} gives the default); error text on failure.
    static std::optional<ServerListSetup> FromJson(const Json::Value& v, std::string* error);
    // The answer, symbolic names replaced by `address`.
    std::string answer(const std::function<std::string(std::string_view)>& address) const;
};

class UpdateCatalog {
public:
    using Clock = std::function<std::int64_t()>;

    explicit UpdateCatalog(Clock clock);

    // The shipped channel only.
    void clear();
    // The seed's "update" member: {"channels": [release, ...], "servers": {...}}; each release
    // as publish() takes it. A missing member leaves the shipped channel.
    bool loadSeed(const Json::Value& update, std::string* error);
    // Replaces a channel's release (creating the channel): {"channel", "defaultver", "mustver",
    // "notes", "files": [{"key", "set", "base64" | "size" + "seed", "time"}]}. Versions and
    // notes left out keep the channel's (the shipped ones for a new channel). Nothing changes
    // on error.
    UpdateChannel* publish(const Json::Value& release, std::string* error);

    UpdateChannel* channel(std::string_view name);
    // The channel's file whose address names `requested` (already unescaped).
    const UpdateFile* findFile(const UpdateChannel& channel, std::string_view requested) const;
    std::vector<UpdateChannel>& channels() { return channels_; }
    ServerListSetup& servers() { return servers_; }
    const ServerListSetup& servers() const { return servers_; }
    Json::Value toJson() const;

private:
    Clock clock_;
    std::vector<UpdateChannel> channels_;
    ServerListSetup servers_;
};

}  // namespace tvl::sim
