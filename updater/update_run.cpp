#include "updater/update_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "client/service/http/http_client.h"
#include "client/service/http/http_stream.h"
#include "platform/endpoints.h"
#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/settings_keys.h"
#include "platform/version_note.h"
#include "updater/background_md5.h"
#include "updater/confined_io.h"
#include "updater/file_list.h"
#include "updater/list_signature.h"

namespace tvl::updater {
namespace {

namespace fs = std::filesystem;
namespace settings = platform::settings;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
constexpr std::size_t kWriteBuffer = 1 << 20;

std::string ReadAll(int fd) {
    std::string out;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return out;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

std::string WithoutTrailingSlash(std::string url) {
    while (url.ends_with('/')) {
        url.pop_back();
    }
    return url;
}

}  // namespace

std::string FormValue(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string FileVersionText(const fs::path& program) {
    std::optional<std::string> note = platform::GetVersionText(program);
    if (!note) {
        return {};
    }
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(note->c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 ||
        note->find_first_not_of("0123456789.") != std::string::npos) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(a & 0xffff),
                  static_cast<int>(b & 0xffff), static_cast<int>(c & 0xffff),
                  static_cast<int>(d & 0xffff));
    return text;
}

UpdatePlaces CurrentUpdatePlaces() {
    UpdatePlaces places{platform::ProgramDir(), platform::AppDataDir() / "tavrinnet"};
    platform::CreateDirectories(places.userDir, 0700);
    return places;
}

UpdateConfig CurrentUpdateConfig(bool first) {
    UpdateConfig config;
    config.places = CurrentUpdatePlaces();
    const platform::Endpoints& endpoints = platform::CurrentEndpoints();
    config.serviceUrl = endpoints.updateServiceUrl;
    config.publicKey = endpoints.updatePublicKey;
    config.first = first;
    return config;
}

UpdateRun::UpdateRun(UpdateConfig config, UpdateSeams seams)
    : config_(std::move(config)),
      seams_(std::move(seams)),
      clock_(seams_.clock ? *seams_.clock : platform::RealClock()),
      log_(config_.places.userDir / kUpdateLogFile, clock_) {
    if (!seams_.random) {
        seams_.random = SystemRandom();
    }
    userFd_ = OpenFolder(config_.places.userDir);
    channel_ = settings::Read(config_.places.installDir / settings::kUpdaterFile,
                              settings::kUpdateChannel);
}

UpdateRun::~UpdateRun() = default;

service::CHttpClient UpdateRun::httpClient() const {
    return service::CHttpClient(seams_.connector ? *seams_.connector : service::TcpConnector(),
                                clock_);
}

service::HttpRequestOptions UpdateRun::requestOptions() const {
    service::HttpRequestOptions options;
    options.userAgentLine = std::string(kUserAgentLine);
    options.timeoutMs = config_.idleTimeoutMs;
    options.connectTimeoutMs = config_.connectTimeoutMs;
    return options;
}

UpdateRun::Fetch UpdateRun::request(const std::string& url,
                                    const std::optional<std::string>& formBody) {
    service::CHttpClient client = httpClient();
    service::HttpRequestOptions options = requestOptions();
    if (formBody) {
        options.method = "POST";
        options.contentType = std::string(kFormType);
        options.body = *formBody;
    }
    Fetch f;
    f.ok = client.request(url, options);
    f.status = client.statusCode();
    if (f.ok) {
        f.body = std::string(client.responseBody());
    }
    return f;
}

bool UpdateRun::CompletionFileExists() const {
    if (!userFd_) {
        return false;
    }
    return static_cast<bool>(
               OpenFileBelow(userFd_.get(), fs::path(kMustStaging) / kMustComplete)) ||
           static_cast<bool>(
               OpenFileBelow(userFd_.get(), fs::path(kDefaultStaging) / kDefaultComplete));
}

void UpdateRun::Button1Click() {
    if (CompletionFileExists()) {
        ApplyUpdate();
        return;
    }
    SelectServer();
    if (CompletionFileExists()) {
        ApplyUpdate();
    }
}

std::string UpdateRun::ServerListBody() const {
    const fs::path config = config_.places.userDir / settings::kConfigFile;
    const std::string version = FileVersionText(config_.places.installDir / "tavrinnet");
    return "tempuser=" + FormValue(settings::Read(config, settings::kTempUserName)) +
           "&pid=" + FormValue(settings::Read(config, settings::kAreaId)) +
           "&version=" + FormValue(version);
}

std::optional<std::vector<std::string>> UpdateRun::GetServerList() {
    Fetch f = request(WithoutTrailingSlash(config_.serviceUrl) + "/getser", ServerListBody());
    if (!f.ok) {
        return std::nullopt;
    }
    return ParseServerList(f.body);
}

void UpdateRun::SelectServer() {
    std::optional<std::vector<std::string>> servers = GetServerList();
    if (!servers) {
        report_.serverListFailed = true;
        platform::DebugLog("获取升级服务器列表失败，退出升级");
        return;
    }
    for (std::size_t index : ServerOrder(servers->size(), seams_.random)) {
        if (TryServer((*servers)[index])) {
            return;
        }
    }
}

bool UpdateRun::TryServer(const std::string& host) {
    report_.triedServers.push_back(host);
    versionAddress_ = "http://" + host + "/getversion";
    updateBase_ = "http://" + host + "/update/";
    versions_.reset();

    // A line that is no host never becomes a URL: that server fails.
    if (IsServerHost(host)) {
        Fetch f = request(versionAddress_, "key=" + FormValue(channel_));
        if (f.ok) {
            versions_ = ParseVersionAnswer(f.body);
        }
    }
    if (!versions_) {
        log_.write("从web服务器取版本失败" + versionAddress_);
        return false;
    }
    const fs::path upConfig = config_.places.installDir / settings::kUpdaterFile;
    const bool must =
        VersionBelow(settings::Read(upConfig, settings::kMustVersion), versions_->mustVersion);
    const bool dflt = VersionBelow(settings::Read(upConfig, settings::kDefaultVersion),
                                   versions_->defaultVersion);
    if (!must && !dflt) {
        log_.write("强制更新和提示更新 都不需要更新，退出自动升级");
        return true;
    }

    const std::string listUrl = updateBase_ + channel_ + "/FileList.ini";
    Fetch list = request(listUrl, std::nullopt);
    std::string signature;
    bool saved =
        list.ok && userFd_ &&
        platform::ReplaceFileIn(userFd_.get(), std::string(kWebFileList), list.body + "\r\n", 0600);
    if (saved && !config_.publicKey.empty()) {
        saved =
            fetchSignedList(listUrl, list.body, *versions_, signature) &&
            platform::ReplaceFileIn(userFd_.get(), std::string(kListSignature), signature, 0600);
    }
    if (!saved) {
        log_.write("web取版本列表文件失败，退出");
        return false;
    }
    const platform::IniDocument doc = platform::IniDocument::Parse(list.body);
    if (must && !DownloadList(kMustList, doc)) {
        log_.write("下载强制升级失败");
        return false;
    }
    if (dflt && !DownloadList(kDefaultList, doc)) {
        log_.write("下载默认升级失败");
        return false;
    }
    return true;
}

bool UpdateRun::fetchSignedList(const std::string& listUrl, const std::string& text,
                                const VersionAnswer& versions, std::string& signature) {
    std::optional<std::string> key = DecodePublicKey(config_.publicKey);
    Fetch sig = request(listUrl + std::string(kSignatureSuffix), std::nullopt);
    std::optional<std::string> bytes = sig.ok ? DecodeSignature(sig.body) : std::nullopt;
    if (!key || !bytes || !VerifyEd25519(*key, text, *bytes)) {
        log_.write("文件列表签名无效：" + listUrl);
        return false;
    }
    if (!ListNamesVersions(platform::IniDocument::Parse(text), versions.defaultVersion,
                           versions.mustVersion)) {
        log_.write("文件列表的版本与服务器版本不符：" + listUrl);
        return false;
    }
    signature = *bytes;
    return true;
}

bool UpdateRun::DownloadList(std::string_view section, const platform::IniDocument& list) {
    const bool mustSet = section == kMustList;
    if (!userFd_ || !versions_) {
        return false;
    }
    platform::UniqueFd staging = platform::OpenFolderBelow(
        userFd_.get(), mustSet ? kMustStaging : kDefaultStaging, true, 0700);
    platform::UniqueFd updateTemp =
        platform::OpenFolderBelow(userFd_.get(), kUpdateTemp, false, 0700);
    platform::UniqueFd install = OpenFolder(config_.places.installDir);
    if (!staging || !updateTemp) {
        log_.write("文件更新失败：" + std::string(mustSet ? kMustStaging : kDefaultStaging));
        return false;
    }

    // Selection: the listed digest differs from the installed and from the staged file's.
    std::vector<ListEntry> selected;
    for (ListEntry& e : ReadListSection(list, section)) {
        // A key whose installed path runs through a link or a file is refused here already:
        // TVLrpc would never install it.
        if (e.relative &&
            !platform::CheckPathBelow(config_.places.installDir, *e.relative).empty()) {
            e.relative.reset();
        }
        if (e.relative) {
            const bool replacement = IsReplacementKey(e.key);
            std::optional<std::string> installed =
                install ? UpperMd5Below(install.get(), *e.relative) : std::nullopt;
            std::optional<std::string> staged =
                replacement ? UpperMd5Below(updateTemp.get(), fs::path(kReplacementProgram))
                            : UpperMd5Below(staging.get(), *e.relative);
            if (installed == e.expected || staged == e.expected) {
                continue;
            }
        }
        selected.push_back(std::move(e));  // a refused key fails the list at its turn
    }

    for (const ListEntry& e : selected) {
        bool ok = false;
        if (e.relative) {
            const bool replacement = IsReplacementKey(e.key);
            ok = DownloadFile(replacement ? updateTemp.get() : staging.get(),
                              replacement ? fs::path(kReplacementProgram) : *e.relative, e.key,
                              e.timeText, e.expected, FileAddress(updateBase_, channel_, e.key));
        }
        if (!ok) {
            log_.write("文件更新失败：" + e.key);
            return false;
        }
        log_.write("更新文件：" + e.key);
    }
    return writeCompletion(staging.get(), section, *versions_, !selected.empty());
}

bool UpdateRun::DownloadFile(int base, const fs::path& relative, const std::string& key,
                             const std::string& timeText, const std::string& expected,
                             const std::string& url) {
    platform::UniqueFd dir = OpenParentBelow(base, relative, true, 0700);
    if (!dir) {
        return false;
    }
    const std::string name = relative.filename().string();
    const std::string temp = name + ".pvtemp";
    ::unlinkat(dir.get(), name.c_str(), 0);
    ::unlinkat(dir.get(), temp.c_str(), 0);
    platform::UniqueFd out(::openat(dir.get(), temp.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) {
        return false;
    }

    service::CHttpClient client = httpClient();
    service::HttpRequestOptions options = requestOptions();
    options.overallDeadline = false;  // any size; only a silent peer ends the transfer
    // Written in large pieces and hashed on the way, so the digest costs no second read.
    struct Sink {
        int fd;
        std::string pending;
        BackgroundMd5 md5;
        std::uint64_t written = 0;
        bool ok = true;
        bool flush() {
            ok = ok && platform::WriteAll(fd, pending);
            written += pending.size();
            md5.add(std::move(pending));
            pending = std::string();
            pending.reserve(kWriteBuffer);
            return ok;
        }
    } sink{out.get(), {}, {}, 0, true};
    sink.pending.reserve(kWriteBuffer);
    options.bodySink = [&sink](std::string_view bytes) {
        sink.pending.append(bytes);
        return sink.pending.size() < kWriteBuffer || sink.flush();
    };
    if (!client.request(url, options)) {
        // Not a failure by itself: the digest below decides.
        platform::DebugLogF("下载文件失败:%d (%s)", client.statusCode(), key.c_str());
    }
    sink.flush();

    const std::time_t when =
        ParseTimeText(timeText).value_or(static_cast<std::time_t>(clock_.unixSeconds()));
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::futimens(out.get(), times);
    out.reset();
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
        return false;
    }
    // The streamed digest is the file's when every byte reached it; else the file is read.
    std::string digest;
    struct stat st {};
    platform::UniqueFd done(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (sink.ok && done && ::fstat(done.get(), &st) == 0 &&
        static_cast<std::uint64_t>(st.st_size) == sink.written) {
        digest = Upper(sink.md5.finish());
    } else {
        digest = done ? UpperMd5OfFd(done.get()) : UpperMd5OfFd(-1);
    }
    if (digest != expected) {
        log_.write("更新文件错误(md5校验)：" + key);
        return false;
    }
    return true;
}

bool UpdateRun::writeCompletion(int stagingFd, std::string_view section,
                                const VersionAnswer& versions, bool anySelected) {
    const std::string now = FormatLocalTime(clock_.unixSeconds());
    platform::IniDocument doc;
    if (section == kMustList) {
        doc.Set("must", "mustver", versions.mustVersion);
        doc.Set("must", "complete", "1");
        doc.Set("must", "updatetime", now);
        return platform::ReplaceFileIn(stagingFd, std::string(kMustComplete), doc.Serialize(),
                                       0600);
    }
    if (!anySelected) {
        // Nothing to install: the default set is current as it stands.
        settings::Write(config_.places.installDir / settings::kUpdaterFile,
                        settings::kDefaultVersion, versions.defaultVersion);
        return true;
    }
    doc.Set("Default", "Defaultver", versions.defaultVersion);
    doc.Set("Default", "complete", "1");
    doc.Set("Default", "updatetime", now);
    doc.Set("Default", "UpIntroduce", versions.notes);
    return platform::ReplaceFileIn(stagingFd, std::string(kDefaultComplete), doc.Serialize(), 0600);
}

void UpdateRun::refreshReplacementProgram() {
    platform::UniqueFd install = OpenFolder(config_.places.installDir);
    platform::UniqueFd updateTemp =
        platform::OpenFolderBelow(userFd_.get(), kUpdateTemp, false, 0700);
    const std::string program(kReplacementProgram);
    if (updateTemp && install) {
        if (platform::UniqueFd staged = OpenFileBelow(updateTemp.get(), program)) {
            const std::string content = ReadAll(staged.get());
            if (platform::ReplaceFileIn(install.get(), program, content, 0755) &&
                ::renameat(updateTemp.get(), program.c_str(), userFd_.get(), program.c_str()) ==
                    0) {
                ::fchmodat(userFd_.get(), program.c_str(), 0755, 0);
            }
        }
    }
    if (!OpenFileBelow(userFd_.get(), program) && install) {
        if (platform::UniqueFd installed = OpenFileBelow(install.get(), program)) {
            platform::ReplaceFileIn(userFd_.get(), program, ReadAll(installed.get()), 0755);
        }
    }
}

void UpdateRun::ApplyUpdate() {
    report_.applyReached = true;
    if (!config_.first || !userFd_) {
        return;
    }
    // Without a display nobody can agree, and without write access TVLrpc cannot install:
    // the staged files wait for a later start.
    if (!seams_.displayAvailable || !seams_.displayAvailable()) {
        log_.write("没有可用的显示，暂不提示升级");
        return;
    }
    if (::access(config_.places.installDir.c_str(), W_OK) != 0) {
        log_.write("安装目录不可写，暂不升级：" + config_.places.installDir.string());
        return;
    }
    refreshReplacementProgram();
    report_.prompted = true;
    report_.accepted = seams_.prompt && seams_.prompt();
    if (!report_.accepted) {
        return;
    }
    platform::StartOptions options;
    options.workingDir = config_.places.installDir;
    options.nullOutput = true;
    const std::string program = (config_.places.userDir / kReplacementProgram).string();
    const std::vector<std::string> args{WithoutTrailingSlash(config_.places.installDir.string()) +
                                        "/"};
    platform::StartResult started = seams_.start ? seams_.start(program, args, options)
                                                 : platform::StartProgram(program, args, options);
    report_.replacementStarted = static_cast<bool>(started);
    if (!started) {
        log_.write("启动TVLrpc失败：" + program);
    }
}

}  // namespace tvl::updater
