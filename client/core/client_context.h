// The client's single settings-and-session object, shared by pointer between the UI thread and
// the workers. A window fills a call's request fields, then starts one worker that reads them;
// workers write their results before posting. Every mutable field is Synced so that a worker's
// write never races a reader on another thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "client/core/identity.h"
#include "client/core/synced.h"
#include "platform/clock.h"

namespace tvl::core {

// What a log-in leaves: the values every signed request's token is built from.
struct LoginState {
    std::int32_t uid = 0;
    std::string session;
    std::string sid;
};

class ClientContext {
public:
    // Where the context finds its files; defaults come from the platform folders.
    struct Paths {
        std::filesystem::path settingsDir;  // folder of "tavrinnet.ini"
        std::filesystem::path programDir;   // folder of the running program ("config.ini")
    };

    // The default places: the settings folder of DefaultSettingsDir() and the program folder.
    static Paths DefaultPaths();

    // Construction is the load: folders, saved values, client id (generated and written on the
    // first run, stamped with `clock`'s wall time). It cannot fail; every problem leaves
    // defaults. Runs on the UI thread before any worker exists.
    ClientContext() : ClientContext(DefaultPaths(), platform::RealClock()) {}
    explicit ClientContext(Paths paths) : ClientContext(std::move(paths), platform::RealClock()) {}
    ClientContext(Paths paths, const platform::Clock& clock);
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    // Writes "username", "password" (encrypted), "session", "sid", "uid", in that order.
    void SaveCredentials();

    // The log-in's three values in one step, so that a token built meanwhile sees either the
    // old or the new log-in, never a mixture (the fields below stay readable one by one).
    void setLogin(LoginState state);
    LoginState login() const;

    Synced<bool> orderIsUpgrade{false};
    Synced<std::int32_t> serviceId{0};
    std::string iniPath;  // fixed at construction
    Synced<std::string> userName;
    Synced<std::string> password;
    Synced<std::string> proxyNode;
    Synced<std::string> session;  // bytes; empty means not logged in
    Synced<std::string> sid;
    Synced<std::int32_t> uid{0};
    const std::string appId = "tavrinlink";
    const std::int32_t deviceType = 32;
    Synced<bool> online{false};
    Synced<double> balance{0.0};
    Synced<double> arrears{0.0};
    Synced<bool> monitorRunning{false};
    Synced<bool> hasService{false};
    Synced<std::string> orderParam;
    Synced<std::string> depositParam;
    Synced<std::string> verifyId;
    Synced<std::string> verifyCode;
    Synced<std::string> oldPassword;
    Synced<std::string> newPassword;
    Synced<std::string> clientId;
    Synced<std::string> shareTarget;
    Synced<std::string> shareVerifyId;
    Synced<std::string> shareVerifyCode;
    Synced<std::string> offClient;
    Synced<std::string> serviceName;
    Synced<bool> autoPay{false};

private:
    mutable std::mutex loginMutex_;  // held across the three fields of setLogin and login
};

// The settings folder ("tavrinnet" with a trailing separator): under the documents folder for
// a known Windows version of major 5 or lower, else under the LocalLow-style folder
// ($XDG_CONFIG_HOME), which is what this platform (no Windows version) uses.
std::filesystem::path DefaultSettingsDir(const std::optional<OsVersion>& version);

// The client id of a first run: "<unixSeconds * 1000>-<32 upper-case hex digits of a GUID>".
// Empty when the random source fails.
std::string MakeClientId(std::int64_t unixSeconds);

// The saved-password cipher: AES-ECB under the endpoints setting "passwordKeyText", Base64.
std::string EncryptPassword(const std::string& plain);
// Damaged or foreign values give whatever the decryption yields (often empty), never an error.
std::string DecryptPassword(const std::string& base64);

// The APIV3 token of the context's log-in for one call's nonce.
std::string MakeApiToken(const ClientContext& context, long long nonce);

// Autorun at log-in: the current user's Run value "tavrinnet" (an XDG autostart entry) holding
// the quoted path of the running program. Failures are silent.
void SetAutorun(bool enable);
// True when the value exists and fits a 260-character buffer.
bool IsAutorunEnabled();

}  // namespace tvl::core
