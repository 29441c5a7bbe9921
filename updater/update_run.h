// One run of the updater: the completion files, the server selection (`GetServerList`,
// `PickServers`/ServerOrder, `TryServer`), the downloads (`DownloadList`, `DownloadFile`) into
// the per-user staging folders, and `ApplyUpdate` (the prompt and the start of TVLrpc). No
// GUI: the prompt, the display check, process starts, the network, the clock and the random
// picks come in as seams.
//
// Not thread safe; runs on the updater's one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/service/http/http_client.h"
#include "platform/clock.h"
#include "platform/confined_files.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "updater/server_list.h"
#include "updater/update_log.h"
#include "updater/versions.h"

namespace tvl::service {
class HttpConnector;
}

namespace tvl::updater {

inline constexpr std::string_view kUserAgentLine =
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
inline constexpr std::string_view kLockName = "TVLupd.lock";
inline constexpr std::string_view kFirstArgument = "first";

// Names below the per-user folder.
inline constexpr std::string_view kUpdateTemp = "updateTemp";
inline constexpr std::string_view kMustStaging = "updateTemp/Must";
inline constexpr std::string_view kDefaultStaging = "updateTemp/default";
inline constexpr std::string_view kMustComplete = "mustUpdateComplete.ini";
inline constexpr std::string_view kDefaultComplete = "DefaultUpdateComplete.ini";
inline constexpr std::string_view kWebFileList = "webFileList.ini";
inline constexpr std::string_view kListSignature = "webFileList.ini.sig";

struct UpdatePlaces {
    std::filesystem::path installDir;  // ProgramDir()
    std::filesystem::path userDir;     // AppDataDir()/tavrinnet
};
// The places of this process; creates the per-user folder (0700) when missing.
UpdatePlaces CurrentUpdatePlaces();

struct UpdateConfig {
    UpdatePlaces places;
    std::string serviceUrl;  // updateServiceUrl; "/getser" is appended
    std::string publicKey;   // updatePublicKey (Base64); empty: lists are not signed
    bool first = false;      // argv[1] == "first": the apply step runs
    std::uint32_t connectTimeoutMs = 10000;
    std::uint32_t idleTimeoutMs = 60000;  // a transfer that sends nothing this long ends
};
// The process's configuration: places, endpoints and the command line.
UpdateConfig CurrentUpdateConfig(bool first);

struct UpdateSeams {
    platform::Clock* clock = nullptr;             // RealClock() when null
    service::HttpConnector* connector = nullptr;  // TCP when null
    RandomIndex random;                           // SystemRandom() when empty
    std::function<bool()> displayAvailable;       // empty: no display
    std::function<bool()> prompt;                 // TUpdateHint_Frm, modal; true: accepted
    std::function<platform::StartResult(const std::string& program,
                                        const std::vector<std::string>& args,
                                        const platform::StartOptions& options)>
        start;  // StartProgram when empty
};

// What a run did, for the program's exit and the tests.
struct RunReport {
    bool serverListFailed = false;
    std::vector<std::string> triedServers;  // in order, repeats included
    bool applyReached = false;              // a completion file existed for ApplyUpdate
    bool prompted = false;
    bool accepted = false;
    bool replacementStarted = false;
};

class UpdateRun {
public:
    UpdateRun(UpdateConfig config, UpdateSeams seams);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // The update run: straight to ApplyUpdate when a completion file is waiting; else the
    // server selection, then ApplyUpdate when one exists now.
    void Button1Click();
    const RunReport& report() const { return report_; }
    const UpdateLog& log() const { return log_; }

    // The steps, public for the tests.
    std::optional<std::vector<std::string>> GetServerList();
    void SelectServer();
    bool TryServer(const std::string& host);
    bool DownloadList(std::string_view section, const platform::IniDocument& list);
    void ApplyUpdate();
    bool CompletionFileExists() const;
    // One file to `relative` below the open folder `base`, streamed to disk (".pvtemp", then
    // renamed), stamped with the time text, then checked against `expected` (upper-case MD5).
    bool DownloadFile(int base, const std::filesystem::path& relative, const std::string& key,
                      const std::string& timeText, const std::string& expected,
                      const std::string& url);

    // "tempuser=...&pid=...&version=..." as GetServerList posts it.
    std::string ServerListBody() const;

private:
    struct Fetch {
        bool ok = false;
        int status = -1;
        std::string body;
    };
    Fetch request(const std::string& url, const std::optional<std::string>& formBody);
    // What every request of the run shares: its connector and clock, User-Agent and time-outs.
    service::CHttpClient httpClient() const;
    service::HttpRequestOptions requestOptions() const;
    bool fetchSignedList(const std::string& listUrl, const std::string& text,
                         const VersionAnswer& versions, std::string& signature);
    bool writeCompletion(int stagingFd, std::string_view section, const VersionAnswer& versions,
                         bool anySelected);
    void refreshReplacementProgram();

    UpdateConfig config_;
    UpdateSeams seams_;
    platform::Clock& clock_;
    UpdateLog log_;
    platform::UniqueFd userFd_;
    RunReport report_;

    // Server state of the current TryServer.
    std::string versionAddress_;
    std::string updateBase_;
    std::string channel_;
    std::optional<VersionAnswer> versions_;
};

// Form value escaping: letters, digits and "-._~" stay, every other byte is %XX, so a value
// can add no field (hex digests, digits and dotted versions go out unchanged).
std::string FormValue(std::string_view value);
// The version note of a program as "%d.%d.%d.%d"; empty when missing or not four numbers.
std::string FileVersionText(const std::filesystem::path& program);

}  // namespace tvl::updater
