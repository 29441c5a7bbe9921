#include "tools/simulator/update_catalog.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>

#include "client/service/crypto/crypto.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxReleaseBytes = std::size_t{256} << 20;
constexpr std::size_t kMaxFiles = 10000;
constexpr std::size_t kMaxServerLines = 1000;
constexpr const char* kCrLf = "\r\n";

bool OneLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

// A member that is present must be a string; `out` keeps its value when the member is missing.
bool ReadText(const Json::Value& v, const char* name, std::string& out, std::string* error) {
    if (!v.isMember(name)) {
        return true;
    }
    if (!v[name].isString()) {
        return Fail(error, std::string("\"") + name + "\" must be a text");
    }
    out = v[name].asString();
    if (!OneLine(out)) {
        return Fail(error, std::string("\"") + name + "\" must be one line");
    }
    return true;
}

bool OnlyMembers(const Json::Value& v, std::initializer_list<const char*> allowed,
                 std::string* error) {
    for (const auto& name : v.getMemberNames()) {
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](const char* a) { return name == a; })) {
            return Fail(error, "unknown member \"" + name + "\"");
        }
    }
    return true;
}

// A key the list can carry: INI readers trim it, split at "=", and take "[" for a section and
// ";" for a comment. Keys that are hostile to the updater ("../x", "/etc/x") are allowed: the
// updater's confinement is what the tests check.
bool ValidKey(std::string_view key) {
    if (key.empty() || !OneLine(key) || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';') {
        return false;
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !blank(key.front()) && !blank(key.back());
}

std::optional<UpdateFile> ReadFile(const Json::Value& v, std::int64_t now, std::string* error) {
    if (!v.isObject()) {
        Fail(error, "every file is a JSON object");
        return std::nullopt;
    }
    if (!OnlyMembers(v, {"key", "set", "base64", "size", "seed", "time"}, error)) {
        return std::nullopt;
    }
    UpdateFile file;
    std::string set = "default";
    file.time = LocalTimeText(now);
    if (!ReadText(v, "key", file.key, error) || !ReadText(v, "set", set, error) ||
        !ReadText(v, "time", file.time, error)) {
        return std::nullopt;
    }
    if (!ValidKey(file.key)) {
        Fail(error, "\"key\" \"" + file.key +
                        "\" cannot be listed (empty, \"=\", line break, leading \"[\" or \";\", "
                        "blank at either end)");
        return std::nullopt;
    }
    if (set != "must" && set != "default") {
        Fail(error, "\"set\" must be \"must\" or \"default\"");
        return std::nullopt;
    }
    file.set = set == "must" ? UpdateSet::Must : UpdateSet::Default;
    if (v.isMember("base64") && v.isMember("size")) {
        Fail(error, "a file has \"base64\" or \"size\", not both");
        return std::nullopt;
    }
    std::string bytes;
    if (v.isMember("base64")) {
        const std::string text = v["base64"].isString() ? v["base64"].asString() : "?";
        bytes = tvl::service::Base64Decode(text);
        if (bytes.empty() && !text.empty()) {
            Fail(error, "\"base64\" of \"" + file.key + "\" is not Base64");
            return std::nullopt;
        }
    } else if (v.isMember("size")) {
        const auto size = IntMember(v, "size");
        const auto seed =
            v.isMember("seed") ? IntMember(v, "seed") : std::optional<std::int64_t>(0);
        if (!size || *size < 0 || static_cast<std::uint64_t>(*size) > kMaxFileBytes) {
            Fail(error, "\"size\" must be from 0 to " + std::to_string(kMaxFileBytes));
            return std::nullopt;
        }
        if (!seed) {
            Fail(error, "\"seed\" must be an integer");
            return std::nullopt;
        }
        bytes = SeededBytes(static_cast<std::uint64_t>(*seed), static_cast<std::size_t>(*size));
    }
    if (bytes.size() > kMaxFileBytes) {
        Fail(error, "\"" + file.key + "\" is larger than " + std::to_string(kMaxFileBytes));
        return std::nullopt;
    }
    file.md5 = Md5Text(bytes);
    file.bytes = std::make_shared<const std::string>(std::move(bytes));
    return file;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}

}  // namespace

std::string Md5Text(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

std::string SeededBytes(std::uint64_t seed, std::size_t size) {
    // splitmix64: fast and the same on every machine.
    std::string bytes(size, '\0');
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) {
            bytes[i + b] = static_cast<char>(z >> (8 * b));
        }
    }
    return bytes;
}

std::string WireName(std::string_view key) {
    std::string name(key);
    const std::size_t space = name.find(' ');
    if (space != std::string::npos) {
        name[space] = '+';
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string LocalTimeText(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string WriteFileList(const UpdateChannel& channel) {
    std::string list;
    list += std::string("[Version]") + kCrLf;
    list += "Defaultver=" + channel.defaultVersion + kCrLf;
    list += "mustver=" + channel.mustVersion + kCrLf;
    for (const auto& [set, section] :
         {std::pair{UpdateSet::Must, "MustList"}, std::pair{UpdateSet::Default, "DefaultList"}}) {
        list += std::string(kCrLf) + "[" + section + "]" + kCrLf;
        for (const UpdateFile& file : channel.files) {
            if (file.set == set) {
                list += file.key + "=" + Upper(file.md5) + file.time + kCrLf;
            }
        }
    }
    return list;
}

std::string ServedFileList(const UpdateChannel& channel) {
    return channel.rawList ? *channel.rawList : WriteFileList(channel);
}

std::string VersionAnswer(const UpdateChannel& channel) {
    return channel.defaultVersion + "|" + channel.mustVersion + "|" + channel.notes;
}

Json::Value ChannelToJson(const UpdateChannel& c) {
    Json::Value ch(Json::objectValue);
    ch["channel"] = ValidUtf8(c.name);
    ch["defaultver"] = ValidUtf8(c.defaultVersion);
    ch["mustver"] = ValidUtf8(c.mustVersion);
    ch["notes"] = ValidUtf8(c.notes);
    ch["versionAnswer"] = ValidUtf8(VersionAnswer(c));
    ch["fileList"] = ValidUtf8(ServedFileList(c));
    ch["rawList"] = c.rawList.has_value();
    ch["signed"] = !c.signature.empty();
    Json::Value files(Json::arrayValue);
    for (const UpdateFile& f : c.files) {
        Json::Value file(Json::objectValue);
        file["key"] = ValidUtf8(f.key);
        file["set"] = f.set == UpdateSet::Must ? "must" : "default";
        file["size"] = static_cast<Json::UInt64>(f.bytes->size());
        file["md5"] = f.md5;
        file["time"] = ValidUtf8(f.time);
        file["path"] = ValidUtf8("/update/" + c.name + "/" + WireName(f.key));
        Json::Value corrupt(Json::arrayValue);
        for (std::size_t i = 0; i < kUpdateServerCount; ++i) {
            if (f.corrupt[i]) {
                corrupt.append(i == 0 ? "upd1" : "upd2");
            }
        }
        file["wrongMd5On"] = corrupt;
        files.append(file);
    }
    ch["files"] = files;
    return ch;
}

std::optional<ServerListSetup> ServerListSetup::FromJson(const Json::Value& v, std::string* error) {
    if (!v.isObject()) {
        Fail(error, "the server list is a JSON object");
        return std::nullopt;
    }
    if (!OnlyMembers(v, {"no", "raw", "servers", "count", "dead"}, error)) {
        return std::nullopt;
    }
    const int kinds = static_cast<int>(v.isMember("no")) + static_cast<int>(v.isMember("raw")) +
                      static_cast<int>(v.isMember("servers")) +
                      static_cast<int>(v.isMember("count"));
    if (kinds > 1) {
        Fail(error, "give one of \"no\", \"raw\", \"servers\" and \"count\"");
        return std::nullopt;
    }
    ServerListSetup setup;
    if (v.isMember("no")) {
        if (!BoolMember(v, "no").value_or(false)) {
            Fail(error, "\"no\" must be true");
            return std::nullopt;
        }
        setup.mode = Mode::No;
    } else if (v.isMember("raw")) {
        if (!v["raw"].isString()) {
            Fail(error, "\"raw\" must be a text");
            return std::nullopt;
        }
        setup.mode = Mode::Raw;
        setup.raw = v["raw"].asString();
    } else if (v.isMember("servers")) {
        if (!v["servers"].isArray() || v["servers"].size() > kMaxServerLines) {
            Fail(error, "\"servers\" must be a list of up to 1000 texts");
            return std::nullopt;
        }
        setup.lines.clear();
        for (const auto& line : v["servers"]) {
            if (!line.isString() || !OneLine(line.asString())) {
                Fail(error, "every server is a text of one line");
                return std::nullopt;
            }
            setup.lines.push_back(line.asString());
        }
    } else if (v.isMember("count")) {
        const auto count = IntMember(v, "count");
        if (!count || *count < 0 || static_cast<std::size_t>(*count) > kMaxServerLines) {
            Fail(error, "\"count\" must be from 0 to 1000");
            return std::nullopt;
        }
        setup.lines.clear();
        for (std::int64_t i = 0; i < *count; ++i) {
            setup.lines.push_back(i % 2 == 0 ? "upd1" : "upd2");
        }
    }
    if (v.isMember("dead")) {
        if (!v.isMember("count") || !v["dead"].isArray()) {
            Fail(error, "\"dead\" is a list of line numbers (from 0) beside \"count\"");
            return std::nullopt;
        }
        for (const auto& index : v["dead"]) {
            if (!index.isIntegral() || index.asInt64() < 0 ||
                static_cast<std::size_t>(index.asInt64()) >= setup.lines.size()) {
                Fail(error, "\"dead\" names a line that is not there");
                return std::nullopt;
            }
            setup.lines[static_cast<std::size_t>(index.asInt64())] = "dead";
        }
    }
    return setup;
}

std::string ServerListSetup::answer(
    const std::function<std::string(std::string_view)>& address) const {
    switch (mode) {
        case Mode::No:
            return "no";
        case Mode::Raw:
            return raw;
        case Mode::Lines:
            break;
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        text += i == 0 ? "" : "\n";
        text += line == "upd1" || line == "upd2" || line == "dead" ? address(line) : line;
    }
    return text;
}

UpdateCatalog::UpdateCatalog(Clock clock) : clock_(std::move(clock)) {
    clear();
}

void UpdateCatalog::clear() {
    UpdateChannel shipped;
    shipped.name = kShippedChannel;
    shipped.defaultVersion = kShippedDefaultVersion;
    shipped.mustVersion = kShippedMustVersion;
    shipped.notes = kShippedNotes;
    channels_ = {shipped};
    servers_ = ServerListSetup{};
}

bool UpdateCatalog::loadSeed(const Json::Value& update, std::string* error) {
    clear();
    if (update.isNull()) {
        return true;
    }
    std::string problem;
    if (!update.isObject()) {
        return Fail(error, "seed \"update\" must be a JSON object");
    }
    if (!OnlyMembers(update, {"channels", "servers"}, &problem)) {
        return Fail(error, "seed \"update\": " + problem);
    }
    if (update.isMember("channels")) {
        if (!update["channels"].isArray()) {
            return Fail(error, "seed \"update.channels\" must be a list");
        }
        for (const auto& release : update["channels"]) {
            if (publish(release, &problem) == nullptr) {
                return Fail(error, "seed \"update.channels\": " + problem);
            }
        }
    }
    if (update.isMember("servers")) {
        auto setup = ServerListSetup::FromJson(update["servers"], &problem);
        if (!setup) {
            return Fail(error, "seed \"update.servers\": " + problem);
        }
        servers_ = std::move(*setup);
    }
    return true;
}

UpdateChannel* UpdateCatalog::publish(const Json::Value& release, std::string* error) {
    std::string ignored;
    std::string* why = error != nullptr ? error : &ignored;
    if (!release.isObject()) {
        Fail(why, "a release is a JSON object");
        return nullptr;
    }
    if (!OnlyMembers(release, {"channel", "defaultver", "mustver", "notes", "files"}, why)) {
        return nullptr;
    }
    UpdateChannel next;
    next.name = kShippedChannel;
    if (!ReadText(release, "channel", next.name, why)) {
        return nullptr;
    }
    if (next.name.empty() || next.name == "." || next.name == ".." ||
        next.name.find_first_of("/\\?#%") != std::string::npos) {
        Fail(why, "\"channel\" must be one path segment without \"%\", \"?\" or \"#\"");
        return nullptr;
    }
    UpdateChannel* existing = channel(next.name);
    next.defaultVersion = existing ? existing->defaultVersion : std::string(kShippedDefaultVersion);
    next.mustVersion = existing ? existing->mustVersion : std::string(kShippedMustVersion);
    next.notes = existing ? existing->notes : std::string(kShippedNotes);
    if (!ReadText(release, "defaultver", next.defaultVersion, why) ||
        !ReadText(release, "mustver", next.mustVersion, why) ||
        !ReadText(release, "notes", next.notes, why)) {
        return nullptr;
    }
    // The version answer is split at "|".
    for (const std::string* text : {&next.defaultVersion, &next.mustVersion, &next.notes}) {
        if (text->find('|') != std::string::npos) {
            Fail(why, "versions and notes cannot hold \"|\"");
            return nullptr;
        }
    }
    const Json::Value& files = release["files"];
    if (!files.isNull() && (!files.isArray() || files.size() > kMaxFiles)) {
        Fail(why, "\"files\" must be a list of up to 10000 files");
        return nullptr;
    }
    std::size_t total = 0;
    const std::int64_t now = clock_();
    for (const auto& v : files) {
        auto file = ReadFile(v, now, why);
        if (!file) {
            return nullptr;
        }
        total += file->bytes->size();
        // One address serves one content: a file may be in both sets only with equal bytes.
        for (const UpdateFile& other : next.files) {
            if (WireName(other.key) == WireName(file->key) &&
                (other.set == file->set || *other.bytes != *file->bytes)) {
                Fail(why, "\"" + file->key + "\" is listed twice");
                return nullptr;
            }
        }
        next.files.push_back(std::move(*file));
    }
    if (total > kMaxReleaseBytes) {
        Fail(why, "the files add up to more than " + std::to_string(kMaxReleaseBytes));
        return nullptr;
    }
    if (existing != nullptr) {
        *existing = std::move(next);
        return existing;
    }
    channels_.push_back(std::move(next));
    return &channels_.back();
}

UpdateChannel* UpdateCatalog::channel(std::string_view name) {
    for (UpdateChannel& c : channels_) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

const UpdateFile* UpdateCatalog::findFile(const UpdateChannel& channel,
                                          std::string_view requested) const {
    std::string wanted(requested);
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    for (const UpdateFile& file : channel.files) {
        if (WireName(file.key) == wanted) {
            return &file;
        }
    }
    return nullptr;
}

Json::Value UpdateCatalog::toJson() const {
    Json::Value v(Json::objectValue);
    Json::Value channels(Json::arrayValue);
    for (const UpdateChannel& c : channels_) {
        channels.append(ChannelToJson(c));
    }
    v["channels"] = channels;
    return v;
}

}  // namespace tvl::sim
