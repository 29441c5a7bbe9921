#include "client/core/client_context.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client/service/crypto/crypto.h"
#include "platform/clock.h"
#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "tests/core/core_sandbox.h"

namespace tvl::core {
namespace {

using platform::testing::PermissionBits;
using platform::testing::ReadText;
using platform::testing::WriteText;

// Seconds, while a client id starts with milliseconds: a context built with this clock generates
// ids that begin with 1712345678000.
constexpr std::int64_t kNow = 1712345678;

// The values the load takes from the settings file.
struct Loaded {
    std::string proxyNode, userName, password, session, sid;
    int uid = 0;
    bool operator==(const Loaded&) const = default;
};

// The order must match the fields of Loaded. Five of them are strings, so a swapped pair would
// still compile and only show up as a failed comparison.
Loaded LoadedOf(const ClientContext& ctx) {
    return {ctx.proxyNode, ctx.userName, ctx.password, ctx.session, ctx.sid, ctx.uid};
}

// Found by GoogleTest through argument-dependent lookup when a comparison of two Loaded values
// fails, so the message shows the fields and not raw bytes.
[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Loaded& v) {
    return out << "{proxyNode=" << v.proxyNode << " userName=" << v.userName
               << " password=" << v.password << " session=" << v.session << " sid=" << v.sid
               << " uid=" << v.uid << "}";
}

class ClientContextTest : public testing::CoreSandbox {
protected:
    // Names both folders explicitly, so tests that use it do not depend on how DefaultPaths finds
    // them.
    ClientContext::Paths paths() const { return {settingsDir(), programDir()}; }

    // An empty optional means the key is absent, which differs from a key saved with an empty
    // value. Tests rely on this to tell "not written" from "written as empty".
    std::optional<std::string> Saved(std::string_view key) const {
        return platform::LoadIniFile(settingsFile()).Get("tavrinnet", key);
    }
    // The folder is made first because the sandbox creates only the program folder. Callers end
    // each line with CR LF themselves.
    void WriteSettings(const std::string& lines) {
        std::filesystem::create_directories(settingsDir());
        WriteText(settingsFile(), "[tavrinnet]\r\n" + lines);
    }

    platform::VirtualClock clock_{kNow};
};

// ---- first run and identity ----

TEST_F(ClientContextTest, FirstRunCreatesOwnerOnlyFolderFileAndClientId) {
    // Uses DefaultPaths and not paths(), so the default location is checked too: the sandbox
    // points XDG_CONFIG_HOME at its config folder.
    const ClientContext ctx(ClientContext::DefaultPaths(), clock_);
    EXPECT_EQ(ctx.iniPath, (configHome() / "tavrinnet" / "tavrinnet.ini").string());
    EXPECT_EQ(PermissionBits(settingsDir()), 0700u);
    EXPECT_EQ(PermissionBits(settingsFile()), 0600u);

    const std::string id = ctx.clientId;
    EXPECT_TRUE(std::regex_match(id, std::regex("1712345678000-[0-9A-F]{32}"))) << id;
    // 13 digits and the dash take indexes 0 to 13, so the GUID starts at 14. Its first two fields
    // are 8 and 4 hex digits long, which puts the third field at 14 + 12 = 26.
    EXPECT_EQ(id[14 + 12], '4');  // the GUID's version nibble sits in its third field
    EXPECT_EQ(Saved("clientid"), id);
}

TEST_F(ClientContextTest, DefaultConstructionUsesTheSandboxFoldersAndTheRealClock) {
    const std::int64_t before = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    const ClientContext ctx;
    EXPECT_EQ(ctx.iniPath, settingsFile().string());
    const std::string id = ctx.clientId;
    const std::size_t dash = id.find('-');
    ASSERT_NE(dash, std::string::npos) << id;
    const long long number = std::stoll(id.substr(0, dash));
    EXPECT_EQ(number % 1000, 0);
    EXPECT_GE(number / 1000, before);
    EXPECT_LE(number / 1000, before + 60);
}

TEST_F(ClientContextTest, SecondRunKeepsTheClientId) {
    const std::string first = ClientContext(paths(), clock_).clientId;
    platform::VirtualClock later(kNow + 3600);
    const ClientContext second(paths(), later);
    EXPECT_EQ(second.clientId.get(), first);
    EXPECT_EQ(Saved("clientid"), first);
}

TEST_F(ClientContextTest, FirstRunHasDefaultsAndConstants) {
    const ClientContext ctx(paths(), clock_);
    EXPECT_EQ(LoadedOf(ctx), Loaded{});
    EXPECT_EQ(ctx.appId, "tavrinlink");
    EXPECT_EQ(ctx.deviceType, 32);
    EXPECT_FALSE(ctx.online.get());
    EXPECT_FALSE(ctx.monitorRunning.get());
    EXPECT_EQ(ctx.balance.get(), 0.0);
    EXPECT_EQ(ctx.serviceId.get(), 0);
    // The load writes only the id.
    EXPECT_EQ(platform::GetProfileKeyNames(settingsFile(), "tavrinnet"),
              std::vector<std::string>{"clientid"});
}

TEST_F(ClientContextTest, MakeClientIdNumberIsMillisecondsOfWholeSeconds) {
    const std::string id = MakeClientId(1);
    EXPECT_TRUE(std::regex_match(id, std::regex("1000-[0-9A-F]{32}"))) << id;
    EXPECT_NE(MakeClientId(1), id);  // a fresh GUID each time
}

// An empty version asks for the folder of the platform the test runs on.
struct FolderCase {
    const char* name;
    std::optional<OsVersion> version;
    const char* under;  // "config" or "documents"
};

// The border lies between major versions 5 and 6: 5.1 gives the documents folder, 6.0 the config
// folder.
TEST_F(ClientContextTest, SettingsFolderFollowsTheWindowsVersion) {
    const FolderCase cases[] = {
        {"this platform", std::nullopt, "config"}, {"XP", OsVersion{5, 1}, "documents"},
        {"2000", OsVersion{5, 0}, "documents"},    {"Vista", OsVersion{6, 0}, "config"},
        {"7", OsVersion{6, 1}, "config"},          {"10", OsVersion{10, 0}, "config"},
    };
    for (const auto& c : cases) {
        // The closing empty element makes the expected path end in a separator. Path comparison
        // sees that difference, so a result without the separator would fail.
        EXPECT_EQ(DefaultSettingsDir(c.version), root() / c.under / "tavrinnet" / "") << c.name;
    }
}

// ---- program-folder override ----

TEST_F(ClientContextTest, ProgramFolderOverrideGivesTheId) {
    // Section and key are in mixed case on purpose: the lookup has to ignore case to find them.
    WriteText(programDir() / "config.ini", "[TavrinNet]\r\nClientId=override-id-1\r\n");
    const ClientContext ctx(paths(), clock_);
    EXPECT_EQ(ctx.clientId.get(), "override-id-1");
    // The override is used for this run only. It is not copied to the settings file, and no
    // generated id is saved either.
    EXPECT_FALSE(Saved("clientid").has_value());
}

// The presence of config.ini decides, not the presence of the key in it. Once the file exists, the
// saved id is ignored and an empty id stays empty.
TEST_F(ClientContextTest, OverrideWithoutKeyGivesAnEmptyIdAndNoneIsGenerated) {
    WriteSettings("clientid=saved-id\r\n");
    WriteText(programDir() / "config.ini", "[tavrinnet]\r\nother=1\r\n");
    const ClientContext ctx(paths(), clock_);
    EXPECT_EQ(ctx.clientId.get(), "");
    EXPECT_EQ(Saved("clientid"), "saved-id");  // left as it was

    // Without a settings file this would be a first run that generates and saves an id. The
    // override file still prevents both.
    std::filesystem::remove(settingsFile());
    const ClientContext fresh(paths(), clock_);
    EXPECT_EQ(fresh.clientId.get(), "");
    EXPECT_FALSE(Saved("clientid").has_value());
}

// ---- saved values ----

TEST_F(ClientContextTest, LoadsEverySavedValue) {
    // The password has to be written in encrypted form, since the load decrypts what it finds
    // under this key.
    WriteSettings("proxynode=node-7\r\nusername=13800000000\r\npassword=" + EncryptPassword("pw1") +
                  "\r\nsession=sess\r\nsid=sid-1\r\nuid=4242\r\nclientid=1000-ABC\r\n");
    const ClientContext ctx(paths(), clock_);
    EXPECT_EQ(LoadedOf(ctx), (Loaded{"node-7", "13800000000", "pw1", "sess", "sid-1", 4242}));
    EXPECT_EQ(ctx.clientId.get(), "1000-ABC");
}

struct UidCase {
    const char* text;
    int uid;
};

TEST_F(ClientContextTest, UidIsAnIntegerRead) {
    // Reading stops at the first character that is not part of the number, so " 42abc" gives 42.
    // Text without a leading number gives 0, the same as a missing key.
    const UidCase cases[] = {{"42", 42}, {" 42abc", 42}, {"-5", -5}, {"abc", 0}, {"", 0}};
    for (const auto& c : cases) {
        WriteSettings(std::string("uid=") + c.text + "\r\n");
        EXPECT_EQ(ClientContext(paths(), clock_).uid.get(), c.uid) << c.text;
    }
}

// The limit depends on the key: 60 characters of user name, sid or proxy node come back as 49, and
// 120 characters of client id as 99. Nothing is rejected for being too long.
TEST_F(ClientContextTest, LongValuesAreCutTo49And99Characters) {
    const std::string longText(60, 'u');
    const std::string longId(120, '7');
    WriteSettings("username=" + longText + "\r\nsid=" + longText + "\r\nproxynode=" + longText +
                  "\r\nclientid=" + longId + "\r\n");
    const ClientContext ctx(paths(), clock_);
    EXPECT_EQ(ctx.userName.get(), std::string(49, 'u'));
    EXPECT_EQ(ctx.sid.get(), std::string(49, 'u'));
    EXPECT_EQ(ctx.proxyNode.get(), std::string(49, 'u'));
    EXPECT_EQ(ctx.clientId.get(), std::string(99, '7'));

    // The id from the program folder is held to the same 99 characters as the saved one.
    WriteText(programDir() / "config.ini", "[tavrinnet]\r\nclientid=" + longId + "\r\n");
    EXPECT_EQ(ClientContext(paths(), clock_).clientId.get(), std::string(99, '7'));
}

// ---- password ----

struct PasswordCase {
    const char* name;
    std::string plain;
    // The encrypted length is the plain length raised to the next multiple of 16, with a whole
    // block added when it already is one. 15 bytes become 16, which is 24 Base64 characters; 16
    // become 32, which is 44; 32 become 48, which is 64.
    std::size_t stored;  // Base64 characters in the file
    bool survives;       // still there after a restart
};

TEST_F(ClientContextTest, PasswordRoundTrip) {
    const PasswordCase cases[] = {
        {"three characters", "abc", 24, true},
        {"empty", "", 24, true},
        {"15 bytes", std::string(15, 'p'), 24, true},
        {"16 bytes", std::string(16, 'p'), 44, true},
        {"31 bytes", std::string(31, 'p'), 44, true},
        {"32 bytes no longer fit the read buffer", std::string(32, 'p'), 64, false},
    };
    for (const auto& c : cases) {
        // Starts each case without a settings file, so a password left by the case before cannot
        // be mistaken for this one.
        std::filesystem::remove_all(settingsDir());
        {
            // The inner scope ends this context before the next one loads, as a program exit
            // would.
            ClientContext ctx(paths(), clock_);
            ctx.userName = "13800000000";
            ctx.password = c.plain;
            ctx.SaveCredentials();
        }
        EXPECT_EQ(Saved("password").value_or("").size(), c.stored) << c.name;
        const ClientContext loaded(paths(), clock_);
        if (c.survives) {
            EXPECT_EQ(loaded.password.get(), c.plain) << c.name;
        } else {
            // Only the loss of the password is fixed here, not what the load returns in its place.
            EXPECT_NE(loaded.password.get(), c.plain) << c.name;
        }
    }
}

TEST_F(ClientContextTest, InvalidOrForeignPasswordValuesLoadWithoutError) {
    const char* const values[] = {
        "not base64!",                                   // not Base64 at all
        "abc",                                           // wrong length
        "AAAAAAAAAAAAAAAAAAAAAA==",                      // one block that decrypts to noise
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",  // 32 bytes of noise
    };
    for (const char* v : values) {
        WriteSettings(std::string("password=") + v + "\r\nusername=u\r\n");
        const ClientContext ctx(paths(), clock_);
        // Just an upper bound, because the result of decrypting noise depends on the key. The
        // longest value holds 32 bytes, and decryption cannot yield more than that.
        EXPECT_LE(ctx.password.get().size(), 32u) << v;
        EXPECT_EQ(ctx.userName.get(), "u") << v;  // the rest of the load goes on
    }
    // Text that is not Base64 never reaches decryption, so here the result is exact: an empty
    // password.
    WriteSettings("password=not base64!\r\n");
    EXPECT_EQ(ClientContext(paths(), clock_).password.get(), "");
}

// The lengths are passed because a string built from the bare literal would end at the first NUL.
// With 6 bytes the text ends in NUL and is cut to "ab"; with 5 it ends in 'd' and the inner NUL is
// kept.
TEST_F(ClientContextTest, DecryptedTextEndingInNulStopsAtTheFirstNul) {
    EXPECT_EQ(DecryptPassword(EncryptPassword(std::string("ab\0cd\0", 6))), "ab");
    EXPECT_EQ(DecryptPassword(EncryptPassword(std::string("ab\0cd", 5))), std::string("ab\0cd", 5));
}

TEST_F(ClientContextTest, PasswordKeyComesFromTheEndpointsSetting) {
    // Must be encrypted before UseEndpoints switches the key, since EncryptPassword uses the
    // setting in force at the time of the call.
    const std::string withBuildKey = EncryptPassword("secret");
    const std::string otherKey = service::RandomKeyText();
    UseEndpoints("passwordKeyText=" + otherKey + "\n");
    const std::string withOtherKey = EncryptPassword("secret");
    EXPECT_NE(withOtherKey, withBuildKey);
    // Pins the stored form as Base64 of the AES output with nothing added. The comparison works
    // because the same text and key give the same bytes each time.
    EXPECT_EQ(withOtherKey, service::Base64Encode(service::AesEncrypt("secret", otherKey)));
    EXPECT_EQ(DecryptPassword(withOtherKey), "secret");
    EXPECT_NE(DecryptPassword(withBuildKey), "secret");
}

// ---- saving ----

TEST_F(ClientContextTest, SaveCredentialsWritesFiveKeysInOrderAndNothingElse) {
    ClientContext ctx(paths(), clock_);
    // Copied before clientId is changed below, because the file must still hold the id that the
    // constructor saved.
    const std::string id = ctx.clientId;
    ctx.userName = "13800000000";
    ctx.password = "pw";
    ctx.session = "session-token";
    ctx.sid = "sid-9";
    ctx.uid = 77;
    ctx.proxyNode = "node-1";  // not part of the credentials
    ctx.clientId = "changed";  // not part of the credentials
    ctx.SaveCredentials();

    // Compares the whole file, so the order of keys, the line ends and the absence of further keys
    // are all checked. The id comes first because the load wrote it before the credentials were
    // saved.
    EXPECT_EQ(ReadText(settingsFile()),
              "[tavrinnet]\r\nclientid=" + id + "\r\nusername=13800000000\r\npassword=" +
                  EncryptPassword("pw") + "\r\nsession=session-token\r\nsid=sid-9\r\nuid=77\r\n");

    // A second save replaces the values in place.
    ctx.session = "";
    ctx.uid = 0;
    ctx.SaveCredentials();
    EXPECT_EQ(
        platform::GetProfileKeyNames(settingsFile(), "tavrinnet"),
        (std::vector<std::string>{"clientid", "username", "password", "session", "sid", "uid"}));
    // An empty session stays in the file as a key without a value, and a uid of 0 is written as
    // "0". Saving after a log-out therefore overwrites the old values and does not leave them
    // behind.
    EXPECT_EQ(Saved("session"), "");
    EXPECT_EQ(Saved("uid"), "0");
    const ClientContext loaded(paths(), clock_);
    EXPECT_EQ(loaded.session.get(), "");
    EXPECT_EQ(loaded.uid.get(), 0);
    EXPECT_EQ(loaded.proxyNode.get(), "");
}

TEST_F(ClientContextTest, ExistingFolderAndFileAreMadeOwnerOnly) {
    WriteSettings("username=u\r\n");
    // The modes are widened only after WriteSettings has created both. The load must then tighten
    // them and still read the content.
    std::filesystem::permissions(settingsDir(), std::filesystem::perms(0755));
    std::filesystem::permissions(settingsFile(), std::filesystem::perms(0644));
    const ClientContext ctx(paths(), clock_);
    EXPECT_EQ(PermissionBits(settingsDir()), 0700u);
    EXPECT_EQ(PermissionBits(settingsFile()), 0600u);
    EXPECT_EQ(ctx.userName.get(), "u");
}

// ---- damaged places ----

TEST_F(ClientContextTest, CorruptFileLeavesDefaults) {
    std::filesystem::create_directories(settingsDir());
    std::string garbage;
    // Since 131 is odd, each run of 256 steps yields every byte value once, including NUL, CR, LF
    // and brackets. The sequence is fixed, so a failure can be repeated.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    WriteText(settingsFile(), garbage);
    const ClientContext ctx(paths(), clock_);
    EXPECT_EQ(ctx.userName.get(), "");
    EXPECT_EQ(ctx.uid.get(), 0);
    // No id can be read from the damaged file, so one is generated as on a first run.
    EXPECT_TRUE(ctx.clientId.get().starts_with("1712345678000-"));
}

TEST_F(ClientContextTest, UnreadableFileLeavesDefaults) {
    // A folder where the file should be: nothing reads, nothing writes, nothing breaks.
    std::filesystem::create_directories(settingsFile());
    ClientContext ctx(paths(), clock_);
    EXPECT_EQ(ctx.userName.get(), "");
    // The context still gets a usable id in memory although it cannot be saved.
    EXPECT_TRUE(ctx.clientId.get().starts_with("1712345678000-"));
    ctx.userName = "u";
    ctx.SaveCredentials();
    EXPECT_TRUE(std::filesystem::is_directory(settingsFile()));
}

// The seam: opening the settings file for reading fails as it does for a file owned by root
// (the tests may run as root, where permission bits stop nothing).
std::string g_deniedPath;
int DenyingOpener(const char* path, int flags) {
    if (path == g_deniedPath) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags);
}

TEST_F(ClientContextTest, FileThatExistsButCannotBeReadIsNeverOverwritten) {
    const std::string saved =
        "[tavrinnet]\r\nusername=13800138000\r\nclientid=1700000000000-ABC\r\nsid=S\r\n";
    std::filesystem::create_directories(settingsDir());
    WriteText(settingsFile(), saved);
    g_deniedPath = settingsFile().string();
    platform::SetReadOpenerForTests(&DenyingOpener);
    {
        ClientContext ctx(paths(), clock_);
        // Read as empty; the generated id lives in memory for this run only.
        EXPECT_EQ(ctx.userName.get(), "");
        EXPECT_TRUE(ctx.clientId.get().starts_with("1712345678000-"));
        ctx.userName = "other";
        ctx.SaveCredentials();
        EXPECT_FALSE(platform::WriteProfileString(settingsFile(), "tavrinnet", "proxynode", "n"));
    }
    platform::SetReadOpenerForTests(nullptr);
    EXPECT_EQ(ReadText(settingsFile()), saved);
    // Once readable again, everything saved is there.
    const ClientContext later(paths(), clock_);
    EXPECT_EQ(later.userName.get(), "13800138000");
    EXPECT_EQ(later.clientId.get(), "1700000000000-ABC");
}

TEST_F(ClientContextTest, FolderThatCannotBeCreatedLeavesDefaults) {
    // A folder cannot be created beneath a plain file whatever the user's rights, so this fails
    // even when the tests run as root.
    WriteText(root() / "blocker", "a file, not a folder");
    const ClientContext ctx(
        ClientContext::Paths{root() / "blocker" / "tavrinnet" / "", programDir()}, clock_);
    EXPECT_EQ(ctx.userName.get(), "");
    EXPECT_TRUE(ctx.clientId.get().starts_with("1712345678000-"));
}

// ---- token ----

TEST_F(ClientContextTest, ApiTokenNeverMixesTwoLogIns) {
    ClientContext ctx(paths(), clock_);
    const LoginState a{1, std::string(40, 'a'), std::string(20, 'A')};
    const LoginState b{2, std::string(40, 'b'), std::string(20, 'B')};
    ctx.setLogin(a);
    const std::string tokenA = service::MakeApiTokenFrom("tavrinlink", 1, 7, 32, a.sid, a.session);
    const std::string tokenB = service::MakeApiTokenFrom("tavrinlink", 2, 7, 32, b.sid, b.session);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            ctx.setLogin(i % 2 == 0 ? b : a);
    });
    int mixed = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string token = MakeApiToken(ctx, 7);
        if (token != tokenA && token != tokenB)
            ++mixed;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixed, 0);
}

TEST_F(ClientContextTest, ApiTokenUsesTheContextsLogIn) {
    ClientContext ctx(paths(), clock_);
    ctx.uid = 15;
    ctx.sid = "S";
    ctx.session = "key";
    // Expects the app id and device type 32 from the context's constants, and uid, sid and session
    // from its current fields. The sid and session differ, so swapping them would change the
    // token.
    EXPECT_EQ(MakeApiToken(ctx, 1000),
              service::MakeApiTokenFrom("tavrinlink", 15, 1000, 32, "S", "key"));
}

// ---- autorun ----

TEST_F(ClientContextTest, AutorunOnOffFollowsTheAutostartEntry) {
    // On this platform the autorun value is kept as a desktop entry, so the test looks at the same
    // state both as a file and through the registry functions.
    const auto entry = configHome() / "autostart" / "tavrinnet.desktop";
    EXPECT_FALSE(IsAutorunEnabled());

    SetAutorun(true);
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(IsAutorunEnabled());
    const std::string quoted = "\"" + platform::ProgramPath().string() + "\"";
    // The line breaks on both sides make this match a whole Exec line, so extra arguments or a
    // longer key such as TryExec would fail. The quotes keep a program path with spaces together.
    EXPECT_NE(ReadText(entry).find("\nExec=" + quoted + "\n"), std::string::npos)
        << ReadText(entry);
    const auto value =
        platform::RegGetValue(platform::Hive::CurrentUser, platform::kRunKey, "tavrinnet");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->text, quoted);

    SetAutorun(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(IsAutorunEnabled());
    SetAutorun(false);  // removing a missing value is quiet
    EXPECT_FALSE(IsAutorunEnabled());
}

// 259 characters are still read and 260 are not, and a value that is too long counts as off. The
// text itself does not matter, as a run of 'p' reads as on.
TEST_F(ClientContextTest, AutorunReadsOnlyValuesThatFitItsBuffer) {
    platform::RegSetString(platform::Hive::CurrentUser, platform::kRunKey, "tavrinnet",
                           std::string(259, 'p'));
    EXPECT_TRUE(IsAutorunEnabled());
    platform::RegSetString(platform::Hive::CurrentUser, platform::kRunKey, "tavrinnet",
                           std::string(260, 'p'));
    EXPECT_FALSE(IsAutorunEnabled());
}

TEST_F(ClientContextTest, AutorunSwitchedOffByTheDesktopReadsAsOff) {
    SetAutorun(true);
    const auto entry = configHome() / "autostart" / "tavrinnet.desktop";
    // The entry still exists with its Exec line, so the added key alone must turn the answer to
    // off.
    WriteText(entry, ReadText(entry) + "Hidden=true\n");
    EXPECT_FALSE(IsAutorunEnabled());
}

}  // namespace
}  // namespace tvl::core
