#include "platform/folders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::PermissionBits;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteText;

// Every test starts from a home folder in a sandbox with all redirecting variables unset.
class FoldersTest : public ::testing::Test {
protected:
    FoldersTest() {
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR",
              "XDG_DESKTOP_DIR", "APPDATA", "TAVRINNET_MACHINE_ROOT", "TAVRINNET_PROGRAM_DIR"}) {
            // nullopt unsets the variable, so the settings of the machine running the tests have
            // no influence.
            env_.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        }
        env_.push_back(std::make_unique<ScopedEnv>("HOME", home_.path().string()));
    }
    ~FoldersTest() override {
        // A variable can be on the list twice, for example XDG_CONFIG_HOME unset by the
        // constructor and then set by a test. Undone oldest first, it would end up unset, the
        // state saved by the second entry.
        while (!env_.empty()) {
            env_.pop_back();  // newest first, so each variable gets its original value back
        }
    }
    void Set(const char* name, const std::string& value) {
        env_.push_back(std::make_unique<ScopedEnv>(name, value));
    }

    // Still exists while the destructor empties env_, so HOME does not point at a removed folder
    // in between.
    TempDir home_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

struct FolderCase {
    const char* name;
    std::function<std::filesystem::path()> get;
    const char* defaultRelativeToHome;
    const char* variable;  // the variable that redirects it
    const char* suffix;    // what the function appends to the variable's value
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base.
class FolderFollowsEnvTest : public FoldersTest,
                             public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderFollowsEnvTest, DefaultsUnderHomeAndFollowsItsVariable) {
    const FolderCase& c = GetParam();
    EXPECT_EQ(c.get(), home_.path() / c.defaultRelativeToHome);
    Set(c.variable, "/sandbox/x");
    std::filesystem::path expected = "/sandbox/x";
    // Appending an empty path would add a trailing slash, and /sandbox/x/ does not equal
    // /sandbox/x.
    if (*c.suffix != '\0') {
        expected /= c.suffix;
    }
    EXPECT_EQ(c.get(), expected);
}

// AppData has two rows because it obeys APPDATA and, with that unset, follows the data folder.
// Programs is the row with a suffix: /sandbox/x becomes /sandbox/x/applications.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderFollowsEnvTest,
    ::testing::Values(
        FolderCase{"Config", ConfigHome, ".config", "XDG_CONFIG_HOME", ""},
        FolderCase{"Data", DataHome, ".local/share", "XDG_DATA_HOME", ""},
        FolderCase{"LocalLow", LocalLowDir, ".config", "XDG_CONFIG_HOME", ""},
        FolderCase{"LocalAppData", LocalAppDataDir, ".local/share", "XDG_DATA_HOME", ""},
        FolderCase{"AppData", AppDataDir, ".local/share", "APPDATA", ""},
        FolderCase{"AppDataFollowsData", AppDataDir, ".local/share", "XDG_DATA_HOME", ""},
        FolderCase{"Programs", ProgramsDir, ".local/share/applications", "XDG_DATA_HOME",
                   "applications"},
        FolderCase{"Documents", DocumentsDir, "Documents", "XDG_DOCUMENTS_DIR", ""},
        FolderCase{"Desktop", DesktopDir, "Desktop", "XDG_DESKTOP_DIR", ""}),
    testing::CaseName<FolderCase>);

TEST_F(FoldersTest, RelativeXdgValuesAreIgnored) {
    // XDG base folders have to be absolute, so a relative value counts as not set.
    Set("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(ConfigHome(), home_.path() / ".config");
}

TEST_F(FoldersTest, UserDirsFileIsConsulted) {
    std::filesystem::create_directories(home_.path() / ".config");
    // $HOME inside a value is expanded, and an absolute path is taken as it stands.
    WriteText(home_.path() / ".config" / "user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"/data/docs\"\n");
    EXPECT_EQ(DesktopDir(), home_.path() / "Schreibtisch");
    EXPECT_EQ(DocumentsDir(), std::filesystem::path("/data/docs"));
    // The environment variable outranks the entry in the file.
    Set("XDG_DOCUMENTS_DIR", "/env/docs");
    EXPECT_EQ(DocumentsDir(), std::filesystem::path("/env/docs"));
}

TEST_F(FoldersTest, MachinePlacesFollowTheMachineRoot) {
    EXPECT_EQ(MachineRoot(), std::filesystem::path("/"));
    EXPECT_EQ(InstallDir(), std::filesystem::path("/opt/tavrinnet"));
    Set("TAVRINNET_MACHINE_ROOT", "/sandbox/root");
    EXPECT_EQ(InstallDir(), std::filesystem::path("/sandbox/root/opt/tavrinnet"));
    // The argument is absolute, and the path operator / would let it replace the root, so its
    // leading slash must not take part in the join.
    EXPECT_EQ(MachinePath("/etc/xdg/autostart"),
              std::filesystem::path("/sandbox/root/etc/xdg/autostart"));
}

TEST_F(FoldersTest, ProgramDirIsTheExecutablesFolderUnlessRedirected) {
    // /proc/self/exe links to the running binary, so the expected folder does not depend on the
    // working directory.
    EXPECT_EQ(ProgramDir(), std::filesystem::canonical("/proc/self/exe").parent_path());
    EXPECT_FALSE(ProgramPath().empty());
    Set("TAVRINNET_PROGRAM_DIR", "/sandbox/bin");
    EXPECT_EQ(ProgramDir(), std::filesystem::path("/sandbox/bin"));
}

TEST_F(FoldersTest, RuntimeDirFollowsEnvOrIsPrivate) {
    Set("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(RuntimeDir(), std::filesystem::path("/run/user/4242"));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", std::nullopt));
    TempDir tmp;
    Set("TMPDIR", tmp.path().string());
    std::filesystem::path dir = RuntimeDir();
    EXPECT_EQ(dir.parent_path(), tmp.path());
    EXPECT_EQ(PermissionBits(dir), 0700u);
}

TEST_F(FoldersTest, RuntimeDirAvoidsAFolderThatIsNotPrivate) {
    TempDir tmp;
    Set("TMPDIR", tmp.path().string());
    // Puts a folder open to everyone where RuntimeDir would otherwise place its own. If the naming
    // scheme there changes, this line must follow, or the test passes without meeting the planted
    // folder.
    std::filesystem::path planted = tmp.path() / ("tavrinnet-" + std::to_string(::getuid()));
    std::filesystem::create_directory(planted);
    std::filesystem::permissions(planted, std::filesystem::perms(0777));
    EXPECT_NE(RuntimeDir(), planted);
}

TEST_F(FoldersTest, CreateDirectoriesMakesOwnerOnlyFolders) {
    TempDir dir;
    std::filesystem::path deep = dir / "a" / "b" / "c";
    ASSERT_TRUE(CreateDirectories(deep));
    // Parents made on the way must be as private as the last folder.
    EXPECT_EQ(PermissionBits(dir / "a"), 0700u);
    EXPECT_EQ(PermissionBits(deep), 0700u);
    EXPECT_TRUE(CreateDirectories(deep));  // already there
    // A regular file in the middle of the path cannot be passed through.
    WriteText(dir / "file", "x");
    EXPECT_FALSE(CreateDirectories(dir / "file" / "sub"));
    EXPECT_FALSE(CreateDirectories(""));
}

struct SafePathCase {
    const char* input;
    const char* expected;  // nullptr: refused
};

class SafePathTest : public ::testing::TestWithParam<SafePathCase> {};

TEST_P(SafePathTest, SplitsJoinsAndRefuses) {
    const SafePathCase& c = GetParam();
    std::optional<std::filesystem::path> got = SafeRelativePath(c.input);
    if (c.expected == nullptr) {
        EXPECT_EQ(got, std::nullopt) << c.input;
        EXPECT_EQ(SafeJoin("/base", c.input), std::nullopt);
    } else {
        ASSERT_TRUE(got) << c.input;
        EXPECT_EQ(got->string(), c.expected);
        EXPECT_EQ(SafeJoin("/base", c.input), std::filesystem::path("/base") / c.expected);
    }
}

// Both slashes separate, repeated ones collapse and "." parts vanish. A ".." part is refused
// wherever it stands, even in a/../b, which would stay inside the base, while a..b and c.. are
// ordinary names. Rooted, server-share and drive-letter forms are refused too, including c:x
// without a slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafePathTest,
    ::testing::Values(SafePathCase{"tavrinnet.hsf", "tavrinnet.hsf"},
                      SafePathCase{"skin\\main\\bg.png", "skin/main/bg.png"},
                      SafePathCase{"a/b\\c", "a/b/c"}, SafePathCase{"a\\\\b//c", "a/b/c"},
                      SafePathCase{"./a/./b", "a/b"}, SafePathCase{"a..b\\c..", "a..b/c.."},
                      SafePathCase{"dir\\", "dir"}, SafePathCase{"", nullptr},
                      SafePathCase{".", nullptr}, SafePathCase{"/etc/passwd", nullptr},
                      SafePathCase{"\\windows\\x", nullptr},
                      SafePathCase{"\\\\server\\share", nullptr}, SafePathCase{"C:\\x", nullptr},
                      SafePathCase{"c:x", nullptr}, SafePathCase{"..", nullptr},
                      SafePathCase{"a\\..\\..\\b", nullptr}, SafePathCase{"a/../b", nullptr}));

TEST(SafePath, RefusesNulBytes) {
    // The length of 3 carries the NUL along. C functions stop at it and would open a, not the name
    // that was checked.
    EXPECT_EQ(SafeRelativePath(std::string_view("a\0b", 3)), std::nullopt);
}

}  // namespace
}  // namespace tvl::platform
