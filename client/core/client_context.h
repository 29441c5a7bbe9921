// The client's single settings-and-session object, shared by pointer between the UI thread and
// the workers. A window fills a call's request fields, then starts one worker that reads them;
// workers write their results before posting. Every mutable field is Synced so that a worker's
// write never races a reader on another thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "client/core/synced.h"

namespace tvl::core {

class ClientContext {
public:
    // Where the context finds its files; defaults come from the platform folders.
    struct Paths {
        std::filesystem::path settingsDir;  // folder of "tavrinnet.ini"
        std::filesystem::path programDir;   // folder of the running program ("config.ini")
    };

    ClientContext();                    // loads from the default places
    explicit ClientContext(Paths paths);  // loads from the given places
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    // Writes "username", "password" (encrypted), "session", "sid", "uid", in that order.
    void SaveCredentials();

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
};

// The saved-password cipher: AES-ECB under the build's password key text, Base64.
std::string EncryptPassword(const std::string& plain);
std::string DecryptPassword(const std::string& base64);

// Autorun at log-in (the current user's Run value "tavrinnet").
void SetAutorun(bool enable);
bool IsAutorunEnabled();

}  // namespace tvl::core
