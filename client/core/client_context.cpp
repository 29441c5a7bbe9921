#include "client/core/client_context.h"

#include <cstdio>
#include <system_error>

#include "client/service/crypto/crypto.h"
#include "platform/desktop_entry.h"
#include "platform/endpoints.h"
#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/guid.h"
#include "platform/ini.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/settings_keys.h"

namespace tvl::core {
namespace {

namespace keys = platform::settings;

constexpr std::string_view kRunValue = "tavrinnet";
constexpr std::size_t kRunPathBuffer = 260;

// What a C string API would store: the text up to its first NUL.
std::string_view UpToNul(const std::string& s) {
    return std::string_view(s).substr(0, s.find('\0'));
}

// The folder and the file hold the log-in: owner-only, also when something else created them.
void MakeOwnerOnly(const std::filesystem::path& path, std::filesystem::perms perms) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::filesystem::permissions(path, perms, std::filesystem::perm_options::replace, ec);
    }
}

std::string PasswordKeyText() {
    return platform::CurrentEndpoints().passwordKeyText;
}

}  // namespace

std::filesystem::path DefaultSettingsDir(const std::optional<OsVersion>& version) {
    const std::filesystem::path base =
        version && version->major <= 5 ? platform::DocumentsDir() : platform::LocalLowDir();
    return base / "tavrinnet" / "";
}

ClientContext::Paths ClientContext::DefaultPaths() {
    return Paths{DefaultSettingsDir(SystemOsVersionSource().query()), platform::ProgramDir()};
}

ClientContext::ClientContext(Paths paths, const platform::Clock& clock) {
    namespace fs = std::filesystem;
    // 1. Folders and paths. A folder that cannot be made leaves a path whose reads find nothing.
    if (!platform::CreateDirectories(paths.settingsDir, 0700)) {
        platform::DebugLogF("settings folder %s cannot be created", paths.settingsDir.c_str());
    }
    MakeOwnerOnly(paths.settingsDir, fs::perms::owner_all);
    const fs::path ini = paths.settingsDir / keys::kClientFile;
    iniPath = ini.string();
    MakeOwnerOnly(ini, fs::perms::owner_read | fs::perms::owner_write);

    // 2. Saved values, from one reading of the file (a missing or unreadable file is empty). An
    // unreadable file is never written (profile writes refuse it): its saved log-in and client
    // id stay for a run that can read it.
    const platform::FileText file = platform::ReadFileText(ini);
    const bool unreadable = file.status == platform::FileText::Status::Unreadable;
    if (unreadable) {
        platform::DebugLogF("settings file %s cannot be read: it is left as it is this run",
                            iniPath.c_str());
    }
    const platform::IniDocument doc = platform::IniDocument::Parse(file.text);
    proxyNode = keys::Read(doc, keys::kProxyNode);
    userName = keys::Read(doc, keys::kUserName);
    if (std::string saved = keys::Read(doc, keys::kPassword); !saved.empty()) {
        password = DecryptPassword(saved);
    }
    if (std::string v = keys::Read(doc, keys::kSession); !v.empty())
        session = v;
    if (std::string v = keys::Read(doc, keys::kSid); !v.empty())
        sid = v;
    if (const int n = keys::ReadInt(doc, keys::kUid); n != 0)
        uid = n;

    // 3. Client id: the program folder's override wins outright, even when it has no id.
    const fs::path overridePath = paths.programDir / keys::kConfigFile;
    std::error_code ec;
    if (fs::exists(overridePath, ec)) {
        clientId = keys::Read(overridePath, keys::kClientIdOverride);
    } else if (std::string saved = keys::Read(doc, keys::kClientId); !saved.empty()) {
        clientId = saved;
    } else if (std::string made = MakeClientId(clock.unixSeconds()); !made.empty()) {
        clientId = made;
        if (!unreadable && !keys::Write(ini, keys::kClientId, made)) {
            platform::DebugLog("client id cannot be saved");
        }
    }
    // 4. Constants and flags are the members' initial values.
}

void ClientContext::SaveCredentials() {
    const std::filesystem::path ini = iniPath;
    const std::pair<const keys::Key&, std::string> values[] = {
        {keys::kUserName, userName.get()},       {keys::kPassword, EncryptPassword(password.get())},
        {keys::kSession, session.get()},         {keys::kSid, sid.get()},
        {keys::kUid, std::to_string(uid.get())},
    };
    for (const auto& [key, value] : values) {
        keys::Write(ini, key, UpToNul(value));
    }
}

std::string MakeClientId(std::int64_t unixSeconds) {
    const std::optional<platform::Guid> guid = platform::CreateGuid();
    if (!guid)
        return {};
    const platform::Guid& g = *guid;
    char hex[33];
    std::snprintf(hex, sizeof hex, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
    return std::to_string(static_cast<long long>(unixSeconds) * 1000) + "-" + hex;
}

std::string EncryptPassword(const std::string& plain) {
    return service::Base64Encode(service::AesEncrypt(plain, PasswordKeyText()));
}

std::string DecryptPassword(const std::string& base64) {
    std::string plain = service::AesDecrypt(service::Base64Decode(base64), PasswordKeyText());
    // A value that ends in NUL was a C string: it ends at its first NUL.
    if (!plain.empty() && plain.back() == '\0')
        plain.resize(plain.find('\0'));
    return plain;
}

void ClientContext::setLogin(LoginState state) {
    std::lock_guard lock(loginMutex_);
    uid = state.uid;
    session = std::move(state.session);
    sid = std::move(state.sid);
}

LoginState ClientContext::login() const {
    std::lock_guard lock(loginMutex_);
    return {uid.get(), session.get(), sid.get()};
}

std::string MakeApiToken(const ClientContext& context, long long nonce) {
    const LoginState state = context.login();
    return service::MakeApiTokenFrom(context.appId, state.uid, nonce, context.deviceType, state.sid,
                                     state.session);
}

void SetAutorun(bool enable) {
    if (!enable) {
        platform::RegDeleteValue(platform::Hive::CurrentUser, platform::kRunKey, kRunValue);
        return;
    }
    const std::filesystem::path program = platform::ProgramPath();
    if (program.empty()) {
        platform::DebugLog("autorun: the program's path is unknown");
        return;
    }
    platform::RegSetString(platform::Hive::CurrentUser, platform::kRunKey, kRunValue,
                           platform::QuoteCommandArgument(program.string()));
}

bool IsAutorunEnabled() {
    const std::optional<platform::RegValue> value =
        platform::RegGetValue(platform::Hive::CurrentUser, platform::kRunKey, kRunValue);
    return value && value->type != platform::RegType::Dword &&
           value->text.size() + 1 <= kRunPathBuffer;
}

}  // namespace tvl::core
