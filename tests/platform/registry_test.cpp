#include "platform/registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::PermissionBits;
using testing::ReadText;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteText;

// The member order matters: sandbox_ comes first because the other two build their paths from it,
// and they are destroyed before it.
class RegistryTest : public ::testing::Test {
protected:
    TempDir sandbox_;
    ScopedEnv config_{"XDG_CONFIG_HOME", (sandbox_ / "config").string()};
    ScopedEnv root_{"TAVRINNET_MACHINE_ROOT", (sandbox_ / "root").string()};
};

struct RoundTripCase {
    const char* name;
    Hive hive;
    RegValue value;
};

// Adds a parameter to the same fixture. A new fixture object is built for each case.
class RegistryRoundTripTest : public RegistryTest,
                              public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RegistryRoundTripTest, ValueComesBackAndPersistsInTheHiveFile) {
    const RoundTripCase& c = GetParam();
    const char* key = "SOFTWARE\\tavrinnet\\Install";
    ASSERT_TRUE(RegSetValue(c.hive, key, "Data", c.value));
    EXPECT_EQ(RegGetValue(c.hive, key, "Data"), c.value);
    // Key and value names are matched without regard to case.
    EXPECT_EQ(RegGetValue(c.hive, "software\\TAVRINNET\\install", "DATA"), c.value);
    EXPECT_TRUE(std::filesystem::exists(HiveFile(c.hive)));
    // Other hives are separate stores.
    Hive other = c.hive == Hive::CurrentUser ? Hive::LocalMachine : Hive::CurrentUser;
    EXPECT_EQ(RegGetValue(other, key, "Data"), std::nullopt);
}

// Zero and the empty string must come back as values and not as missing. AwkwardBytes holds what a
// line-based file could break: a tab and line ends, "%41", which must not turn into "A", a
// backslash, bytes above 0x7F and a NUL. Its length is passed explicitly because a plain literal
// would be cut at the NUL, and the - 1 leaves out the terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryRoundTripTest,
    ::testing::Values(
        RoundTripCase{"UserString", Hive::CurrentUser, RegValue::String("\"/opt/tavrinnet/x\"")},
        RoundTripCase{"MachineExpand", Hive::LocalMachine, RegValue::ExpandString("$HOME/a b")},
        RoundTripCase{"ClassesDword", Hive::ClassesRoot, RegValue::Dword(0xFFFFFFFFu)},
        RoundTripCase{"ZeroDword", Hive::LocalMachine, RegValue::Dword(0)},
        RoundTripCase{
            "AwkwardBytes", Hive::CurrentUser,
            RegValue::String(std::string("tab\there\r\nline %41 \\ \xD6\xD0\0end",
                                         sizeof "tab\there\r\nline %41 \\ \xD6\xD0\0end" - 1))},
        RoundTripCase{"EmptyString", Hive::CurrentUser, RegValue::String("")}),
    testing::CaseName<RoundTripCase>);

TEST_F(RegistryTest, HiveFilesLiveUnderTheirRootsWithTheirModes) {
    EXPECT_EQ(HiveFile(Hive::CurrentUser), sandbox_ / "config" / "tavrinnet/registry/hkcu.reg");
    EXPECT_EQ(HiveFile(Hive::LocalMachine),
              sandbox_ / "root" / "var/lib/tavrinnet/registry/hklm.reg");
    ASSERT_TRUE(RegSetString(Hive::CurrentUser, "A", "v", "1"));
    ASSERT_TRUE(RegSetString(Hive::LocalMachine, "A", "v", "1"));
    // The user's hive is private, directory included, while the machine hive must be readable by
    // other users.
    EXPECT_EQ(PermissionBits(HiveFile(Hive::CurrentUser)), 0600u);
    EXPECT_EQ(PermissionBits(HiveFile(Hive::CurrentUser).parent_path()), 0700u);
    EXPECT_EQ(PermissionBits(HiveFile(Hive::LocalMachine)), 0644u);
}

TEST_F(RegistryTest, ReplacesValuesAndKeepsOthers) {
    const char* key = "SOFTWARE\\tavrinnet";
    ASSERT_TRUE(RegSetString(Hive::LocalMachine, key, "Path", "/a"));
    ASSERT_TRUE(RegSetDword(Hive::LocalMachine, key, "Ver", 3));
    // Differs from "Path" only in case, so it replaces that value. The name list below keeps the
    // first spelling and has no second entry.
    ASSERT_TRUE(RegSetString(Hive::LocalMachine, key, "PATH", "/b"));
    EXPECT_EQ(RegGetValue(Hive::LocalMachine, key, "path"), RegValue::String("/b"));
    EXPECT_EQ(RegGetValue(Hive::LocalMachine, key, "Ver"), RegValue::Dword(3));
    EXPECT_EQ(RegValueNames(Hive::LocalMachine, key), (std::vector<std::string>{"Path", "Ver"}));
}

TEST_F(RegistryTest, DeletesValuesAndKeyTrees) {
    Hive h = Hive::LocalMachine;
    ASSERT_TRUE(RegSetString(h, "SOFTWARE\\Uninstall\\tavrinnet", "DisplayName", "x"));
    ASSERT_TRUE(RegSetString(h, "SOFTWARE\\Uninstall\\tavrinnet\\Sub", "a", "y"));
    ASSERT_TRUE(RegSetString(h, "SOFTWARE\\Uninstall\\other", "DisplayName", "z"));
    // Shares its beginning with the tree deleted below. Deletion must compare whole key
    // components, since a bare prefix match would take this key too.
    ASSERT_TRUE(RegSetString(h, "SOFTWARE\\Uninstall\\tavrinnetX", "DisplayName", "w"));

    EXPECT_TRUE(RegDeleteValue(h, "SOFTWARE\\Uninstall\\tavrinnet", "displayname"));
    EXPECT_EQ(RegGetValue(h, "SOFTWARE\\Uninstall\\tavrinnet", "DisplayName"), std::nullopt);
    // Deleting a value that isn't there counts as success.
    EXPECT_TRUE(RegDeleteValue(h, "SOFTWARE\\Uninstall\\tavrinnet", "never"));

    EXPECT_TRUE(RegDeleteTree(h, "software\\uninstall\\TAVRINNET"));
    EXPECT_FALSE(RegKeyExists(h, "SOFTWARE\\Uninstall\\tavrinnet"));
    EXPECT_FALSE(RegKeyExists(h, "SOFTWARE\\Uninstall\\tavrinnet\\Sub"));
    EXPECT_TRUE(RegKeyExists(h, "SOFTWARE\\Uninstall\\other"));
    EXPECT_TRUE(RegKeyExists(h, "SOFTWARE\\Uninstall\\tavrinnetX"));
    EXPECT_EQ(RegSubkeyNames(h, "SOFTWARE\\Uninstall"),
              (std::vector<std::string>{"other", "tavrinnetX"}));
}

TEST_F(RegistryTest, KeysExistThroughTheirDescendantsAndCanBeEmpty) {
    Hive h = Hive::CurrentUser;
    EXPECT_FALSE(RegKeyExists(h, "SOFTWARE\\A"));
    // Leading, doubled and trailing backslashes are dropped, so this stores under SOFTWARE\A\B.
    // Key A is never written itself and exists only through B.
    ASSERT_TRUE(RegSetDword(h, "\\SOFTWARE\\\\A\\B\\", "x", 1));
    EXPECT_TRUE(RegKeyExists(h, "software\\a"));
    EXPECT_EQ(RegGetValue(h, "SOFTWARE\\A\\B", "x"), RegValue::Dword(1));
    // A key without values must still be found and listed.
    ASSERT_TRUE(RegCreateKey(h, "SOFTWARE\\Empty"));
    EXPECT_TRUE(RegKeyExists(h, "SOFTWARE\\Empty"));
    EXPECT_EQ(RegSubkeyNames(h, "SOFTWARE"), (std::vector<std::string>{"A", "Empty"}));
    // An empty key path is refused.
    EXPECT_FALSE(RegSetString(h, "", "x", "y"));
}

TEST_F(RegistryTest, MalformedHiveLinesAreIgnored) {
    // No Reg call has written yet, so the directory has to be made by hand.
    std::filesystem::create_directories(HiveFile(Hive::CurrentUser).parent_path());
    // Fields are separated by tabs: K starts a key, and V lines belong to the key above them. Five
    // lines can't be used or carry no value: "junk", a V before any K, an unknown type, a V with
    // too few fields and the K line itself. Only "good" may come through, so one bad line must not
    // spoil its neighbours.
    WriteText(HiveFile(Hive::CurrentUser),
              "junk\nV\torphan\tsz\tx\nK\tA\nV\tgood\tsz\tyes\nV\tbad\tblob\tx\nV\tshort\n");
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, "A", "good"), RegValue::String("yes"));
    EXPECT_EQ(RegValueNames(Hive::CurrentUser, "A"), (std::vector<std::string>{"good"}));
}

TEST_F(RegistryTest, RunValueIsAnAutostartEntry) {
    const std::string command = "\"" + (sandbox_ / "opt/tavrinnet/tavrinnet").string() + "\"";
    std::filesystem::path entry = sandbox_ / "config/autostart/tavrinnet.desktop";
    EXPECT_EQ(AutostartDir(Hive::CurrentUser), sandbox_ / "config/autostart");

    ASSERT_TRUE(RegSetString(Hive::CurrentUser, kRunKey, "tavrinnet", command));
    ASSERT_TRUE(std::filesystem::exists(entry));
    std::string text = ReadText(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=" + command + "\n"), std::string::npos);
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, kRunKey, "tavrinnet"), RegValue::String(command));
    // The special handling must recognize the key in any case, or this spelling would look in the
    // hive file and find nothing.
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, "software\\microsoft\\windows\\currentversion\\run",
                          "tavrinnet"),
              RegValue::String(command));
    EXPECT_EQ(RegValueNames(Hive::CurrentUser, kRunKey), (std::vector<std::string>{"tavrinnet"}));
    EXPECT_TRUE(RegKeyExists(Hive::CurrentUser, kRunKey));
    // Not stored in the hive file.
    EXPECT_FALSE(std::filesystem::exists(HiveFile(Hive::CurrentUser)));

    // Deleting the value has to remove the file, since the entry is the only place where it is
    // stored.
    ASSERT_TRUE(RegDeleteValue(Hive::CurrentUser, kRunKey, "tavrinnet"));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, kRunKey, "tavrinnet"), std::nullopt);
}

TEST_F(RegistryTest, MachineRunValueGoesToTheMachineAutostartFolder) {
    std::filesystem::path entry = sandbox_ / "root/etc/xdg/autostart/tavrinnet.desktop";
    ASSERT_TRUE(RegSetString(Hive::LocalMachine, kRunKey, "tavrinnet", "/opt/tavrinnet/tavrinnet"));
    // A machine-wide entry goes below the machine root with mode 0644, so that other users'
    // sessions can read it.
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(PermissionBits(entry), 0644u);
    EXPECT_EQ(RegGetValue(Hive::LocalMachine, kRunKey, "tavrinnet"),
              RegValue::String("/opt/tavrinnet/tavrinnet"));
    // The two Run keys stay separate: the machine's entry doesn't show through in the user's hive.
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, kRunKey, "tavrinnet"), std::nullopt);
    ASSERT_TRUE(RegDeleteValue(Hive::LocalMachine, kRunKey, "tavrinnet"));
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(RegistryTest, RunCommandWithSpecialCharactersRoundTrips) {
    const std::string command = "\"/opt/a b/x\" --p=100% C:\\dir\\y";
    ASSERT_TRUE(RegSetString(Hive::CurrentUser, kRunKey, "odd", command));
    std::string text = ReadText(sandbox_ / "config/autostart/odd.desktop");
    EXPECT_NE(text.find("Exec=\"/opt/a b/x\" \"--p=100%%\" \"C:\\\\\\\\dir\\\\\\\\y\"\n"),
              std::string::npos);
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, kRunKey, "odd"), RegValue::String(command));
}

TEST_F(RegistryTest, RunValueNamesMustBePlainFileNames) {
    // The value name becomes the file name, so an empty name, dot names and separators are
    // refused. From config/autostart, "../../evil" would land in the sandbox root, which is where
    // the last check looks.
    for (const char* name : {"", ".", "..", "../../evil", "a/b"}) {
        EXPECT_FALSE(RegSetString(Hive::CurrentUser, kRunKey, name, "x")) << name;
    }
    // A Run value is a command line, so a number is refused and no file may be left behind.
    EXPECT_FALSE(RegSetDword(Hive::CurrentUser, kRunKey, "n", 1));
    EXPECT_FALSE(std::filesystem::exists(sandbox_ / "config/autostart/n.desktop"));
    EXPECT_FALSE(std::filesystem::exists(sandbox_ / "evil.desktop"));
}

TEST_F(RegistryTest, AutostartEntrySwitchedOffByTheDesktopReadsAsMissing) {
    std::filesystem::create_directories(sandbox_ / "config/autostart");
    // The file exists, but Hidden=true makes it read as missing. The \r before each \n must be
    // stripped, or the value would be "true\r" here and the command "/x\r" below.
    WriteText(sandbox_ / "config/autostart/tavrinnet.desktop",
              "[Desktop Entry]\r\nType=Application\r\nExec=/x\r\nHidden=true\r\n");
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, kRunKey, "tavrinnet"), std::nullopt);
    WriteText(sandbox_ / "config/autostart/tavrinnet.desktop",
              "[Desktop Entry]\r\nType=Application\r\nExec=/x\r\n");
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, kRunKey, "tavrinnet"), RegValue::String("/x"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int kThreads = 4;
    constexpr int kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int v = 0; v < kValues; ++v) {
                // The threads share one key in one hive file, so a read and rewrite without a lock
                // would lose values that another thread had just added. The names are all
                // different, which makes 4 * 25 = 100 the expected count.
                EXPECT_TRUE(RegSetDword(Hive::CurrentUser, "SOFTWARE\\tavrinnet",
                                        "t" + std::to_string(t) + "v" + std::to_string(v),
                                        static_cast<std::uint32_t>(t * 100 + v)));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(RegValueNames(Hive::CurrentUser, "SOFTWARE\\tavrinnet").size(),
              static_cast<std::size_t>(kThreads * kValues));
    // Checks the last value of the last thread: 3 * 100 + 24 = 324.
    EXPECT_EQ(RegGetValue(Hive::CurrentUser, "SOFTWARE\\tavrinnet", "t3v24"), RegValue::Dword(324));
}

}  // namespace
}  // namespace tvl::platform
