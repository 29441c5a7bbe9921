#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::PermissionBits;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Longer than the buffers of 50 and 100 used below, so that the cuts show.
const std::string k60(60, 'a');
const std::string k120(120, 'b');

struct ReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::string defaultValue;
    // Counts the terminator as a Windows buffer size does, so at most buffer - 1 bytes come back.
    std::size_t buffer;
    std::string expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsLikeThePrivateProfileFunctions) {
    const ReadCase& c = GetParam();
    TempDir dir;
    WriteText(dir / "t.ini", c.content);
    EXPECT_EQ(GetProfileString(dir / "t.ini", c.section, c.key, c.defaultValue, c.buffer),
              c.expected);
}

// A buffer of 50 keeps 49 bytes and a buffer of 1 keeps none; the default is cut the same way. A
// key with an empty value is present and gives "", not the default. Among repeated keys or
// sections the first wins, even if the case differs. A matching pair of quotes is removed, a lone
// one is kept. In MalformedLinesSkipped, "[x" lacks its bracket and opens no section, so k=ok
// still belongs to [s].
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[tavrinnet]\r\nusername=13800000000\r\n", "tavrinnet", "username", "",
                 50, "13800000000"},
        ReadCase{"SectionCase", "[TavrinNet]\r\nuid=7\r\n", "tavrinnet", "uid", "", 50, "7"},
        ReadCase{"KeyCase", "[Area]\r\nAreaID=12\r\n", "area", "areaid", "", 50, "12"},
        ReadCase{"MissingKey", "[s]\r\na=1\r\n", "s", "b", "dflt", 50, "dflt"},
        ReadCase{"MissingSection", "[s]\r\na=1\r\n", "t", "a", "dflt", 50, "dflt"},
        ReadCase{"KeyInOtherSection", "[s]\r\na=1\r\n[t]\r\nb=2\r\n", "s", "b", "", 50, ""},
        ReadCase{"CutTo49", "[s]\r\nk=" + k60 + "\r\n", "s", "k", "", 50, k60.substr(0, 49)},
        ReadCase{"CutTo99", "[s]\r\nk=" + k120 + "\r\n", "s", "k", "", 100, k120.substr(0, 99)},
        ReadCase{"ExactFit", "[s]\r\nk=" + k60.substr(0, 49) + "\r\n", "s", "k", "", 50,
                 k60.substr(0, 49)},
        ReadCase{"DefaultCutToo", "[s]\r\n", "s", "k", k60, 50, k60.substr(0, 49)},
        ReadCase{"BufferOfOne", "[s]\r\nk=v\r\n", "s", "k", "", 1, ""},
        ReadCase{"BlanksTrimmed", "  [ s ]  \r\n  k  =  v w  \r\n", "s", "k", "", 50, "v w"},
        ReadCase{"QuotesStripped", "[s]\r\nk=\"quoted value\"\r\n", "s", "k", "", 50,
                 "quoted value"},
        ReadCase{"SingleQuotesStripped", "[s]\r\nk='v'\r\n", "s", "k", "", 50, "v"},
        ReadCase{"UnmatchedQuoteKept", "[s]\r\nk=\"v\r\n", "s", "k", "", 50, "\"v"},
        ReadCase{"LfOnly", "[s]\nk=v\n", "s", "k", "", 50, "v"},
        ReadCase{"NoFinalNewline", "[s]\r\nk=v", "s", "k", "", 50, "v"},
        ReadCase{"EmptyValueIsNotDefault", "[s]\r\nk=\r\n", "s", "k", "dflt", 50, ""},
        ReadCase{"EqualsInValue", "[s]\r\nk=a=b\r\n", "s", "k", "", 50, "a=b"},
        ReadCase{"FirstDuplicateWins", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "", 50, "1"},
        ReadCase{"FirstSectionWins", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "", 50, "1"},
        ReadCase{"CommentIsNoKey", "[s]\r\n;k=1\r\n", "s", "k", "d", 50, "d"},
        ReadCase{"KeyBeforeSectionsUnreachable", "k=1\r\n[s]\r\n", "s", "k", "d", 50, "d"},
        ReadCase{"MalformedLinesSkipped",
                 "garbage\r\n[broken\r\n=nokey\r\n[s]\r\nnoequals\r\n[x\r\nk=ok\r\n", "s", "k", "",
                 50, "ok"},
        ReadCase{"HighBytesKept", "[s]\r\nk=\xD6\xD0\xCE\xC4\r\n", "s", "k", "", 50,
                 "\xD6\xD0\xCE\xC4"}),
    testing::CaseName<ReadCase>);

TEST(IniFile, MissingOrUnreadableFileReadsAsEmpty) {
    TempDir dir;
    EXPECT_EQ(GetProfileString(dir / "none.ini", "s", "k", "d", 50), "d");
    EXPECT_EQ(GetProfileInt(dir / "none.ini", "s", "k", 5), 5);
    // A folder in place of the file reads as empty too.
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_EQ(GetProfileString(dir / "folder.ini", "s", "k", "d", 50), "d");
    EXPECT_TRUE(GetProfileSectionNames(dir / "none.ini").empty());
}

struct IntCase {
    const char* name;
    const char* line;  // nullptr: key missing
    int defaultValue;
    int expected;
};

class IniIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniIntTest, ReadsLeadingDecimalDigits) {
    const IntCase& c = GetParam();
    TempDir dir;
    std::string content = "[s]\r\n";
    // A null line leaves the key out, while an empty one writes "k=" without a value.
    if (c.line != nullptr) {
        content += std::string("k=") + c.line + "\r\n";
    }
    WriteText(dir / "t.ini", content);
    // Capital S and K against the small letters in the file make each case cover name matching as
    // well.
    EXPECT_EQ(GetProfileInt(dir / "t.ini", "S", "K", c.defaultValue), c.expected);
}

// Text without leading digits reads as 0, not as the default: abc with default 9 gives 0. A
// missing key gives 9, and so does an empty value, unlike in GetProfileString. 4294967297 is 2^32
// + 1 and wraps to 1; 0x10 stops at the x and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniIntTest,
    ::testing::Values(IntCase{"Plain", "123", 0, 123}, IntCase{"Negative", "-5", 0, -5},
                      IntCase{"Plus", "+7", 0, 7}, IntCase{"TrailingText", "12abc", 0, 12},
                      IntCase{"NoDigits", "abc", 9, 0}, IntCase{"Blanks", "  42  ", 0, 42},
                      IntCase{"Empty", "", 9, 9}, IntCase{"Missing", nullptr, 9, 9},
                      IntCase{"Wraps", "4294967297", 0, 1}, IntCase{"HexIsNotRead", "0x10", 0, 0}),
    testing::CaseName<IntCase>);

struct WriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, WritesThroughKeepingEverythingElse) {
    const WriteCase& c = GetParam();
    TempDir dir;
    // An empty "before" means that there is no file at all, so NewFile covers creating one.
    if (!c.before.empty()) {
        WriteText(dir / "t.ini", c.before);
    }
    ASSERT_TRUE(WriteProfileString(dir / "t.ini", c.section, c.key, c.value));
    EXPECT_EQ(ReadText(dir / "t.ini"), c.after);
}

// A new key goes after the last filled line of its section, so w=4 lands above the blank line
// before [b]. Line ends follow the file, and a new file gets CRLF. A replaced line loses its
// padding. In ValueCutAtLineBreak the value ends at the first line break; otherwise [evil] and k=v
// would become lines of their own and change the file's structure.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        WriteCase{"NewFile", "", "tavrinnet", "clientid", "1-AB",
                  "[tavrinnet]\r\nclientid=1-AB\r\n"},
        WriteCase{"ReplaceKeepsOrder", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n", "A", "X", "9",
                  "[a]\r\nx=9\r\ny=2\r\n[b]\r\nz=3\r\n"},
        WriteCase{"AddAtEndOfSection", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n", "a", "w", "4",
                  "[a]\r\nx=1\r\ny=2\r\nw=4\r\n[b]\r\nz=3\r\n"},
        WriteCase{"AddBeforeBlankLines", "[a]\r\nx=1\r\n\r\n[b]\r\n", "a", "w", "4",
                  "[a]\r\nx=1\r\nw=4\r\n\r\n[b]\r\n"},
        WriteCase{"AddToEmptySection", "[a]\r\n[b]\r\n", "b", "k", "v", "[a]\r\n[b]\r\nk=v\r\n"},
        WriteCase{"NewSectionLf", "[a]\nx=1\n", "b", "k", "v", "[a]\nx=1\n[b]\nk=v\n"},
        WriteCase{"NoFinalNewline", "[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n"},
        WriteCase{"CommentsKept", "; settings\r\n[a]\r\n; note\r\nx=1\r\n", "a", "x", "2",
                  "; settings\r\n[a]\r\n; note\r\nx=2\r\n"},
        WriteCase{"ReplaceBlankPadded", "[a]\r\n  x = 1 \r\n", "a", "x", "2", "[a]\r\nx=2\r\n"},
        WriteCase{"ValueCutAtLineBreak", "[a]\r\n", "a", "x", "1\r\n[evil]\r\nk=v",
                  "[a]\r\nx=1\r\n"},
        WriteCase{"EmptyValue", "[a]\r\nx=1\r\n", "a", "x", "", "[a]\r\nx=\r\n"}),
    testing::CaseName<WriteCase>);

TEST(IniFile, RefusesNamesThatCannotBeStored) {
    TempDir dir;
    WriteText(dir / "t.ini", "[a]\r\nx=1\r\n");
    // Stored as they are, these names would not read back: "]" ends a section name early, "=" ends
    // a key early, a line break splits the entry, and a key starting with "[" or ";" looks like a
    // header or a comment.
    for (auto [section, key] : std::vector<std::pair<const char*, const char*>>{{"", "k"},
                                                                                {"a", ""},
                                                                                {"a]", "k"},
                                                                                {"a\nb", "k"},
                                                                                {"a", "k=v"},
                                                                                {"a", "k\rx"},
                                                                                {"a", "[k"},
                                                                                {"a", ";k"}}) {
        EXPECT_FALSE(WriteProfileString(dir / "t.ini", section, key, "v")) << section << key;
    }
    EXPECT_EQ(ReadText(dir / "t.ini"), "[a]\r\nx=1\r\n");
}

TEST(IniFile, DeletesKeysAndSections) {
    TempDir dir;
    WriteText(dir / "t.ini", "[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
    EXPECT_TRUE(DeleteProfileKey(dir / "t.ini", "A", "X"));
    EXPECT_EQ(ReadText(dir / "t.ini"), "[a]\r\ny=2\r\n[b]\r\nz=3\r\n");
    // A key that is not there counts as deleted, so the call succeeds.
    EXPECT_TRUE(DeleteProfileKey(dir / "t.ini", "a", "missing"));
    EXPECT_TRUE(DeleteProfileSection(dir / "t.ini", "b"));
    EXPECT_EQ(ReadText(dir / "t.ini"), "[a]\r\ny=2\r\n");
    // Deleting from a missing file creates nothing.
    EXPECT_TRUE(DeleteProfileKey(dir / "none.ini", "a", "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST(IniFile, ListsSectionsAndKeysInFileOrder) {
    TempDir dir;
    WriteText(dir / "t.ini", "[Files]\r\nb.dll=1\r\na.exe=2\r\nB.DLL=3\r\n[other]\r\n[files]\r\n");
    // B.DLL and [files] repeat earlier names in another case, so each name is listed once, in its
    // first spelling.
    EXPECT_EQ(GetProfileSectionNames(dir / "t.ini"), (std::vector<std::string>{"Files", "other"}));
    EXPECT_EQ(GetProfileKeyNames(dir / "t.ini", "FILES"),
              (std::vector<std::string>{"b.dll", "a.exe"}));
}

TEST(IniFile, NewFilesAreOwnerOnlyAndExistingModesKept) {
    TempDir dir;
    ASSERT_TRUE(WriteProfileString(dir / "new.ini", "s", "k", "v"));
    EXPECT_EQ(PermissionBits(dir / "new.ini"), 0600u);

    // A write must not tighten 0644 to the 0600 of a new file, or other users reading it would be
    // shut out.
    WriteText(dir / "shared.ini", "[s]\r\n");
    std::filesystem::permissions(dir / "shared.ini", std::filesystem::perms(0644));
    ASSERT_TRUE(WriteProfileString(dir / "shared.ini", "s", "k", "v"));
    EXPECT_EQ(PermissionBits(dir / "shared.ini"), 0644u);
}

TEST(IniFile, WriteIntoMissingFolderFails) {
    TempDir dir;
    EXPECT_FALSE(WriteProfileString(dir / "no" / "t.ini", "s", "k", "v"));
}

TEST(IniFile, ConcurrentWritersLoseNoUpdate) {
    TempDir dir;
    const auto file = dir / "t.ini";
    constexpr int kThreads = 6;
    constexpr int kKeys = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Reading the file, adding a key and storing it must be one step towards the other
        // threads. If two overlapped, the later one would save a copy without the other's key.
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                // Keys differ between threads and rounds, and the value tells them apart: t3k7
                // holds 3007.
                std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                EXPECT_TRUE(WriteProfileString(file, "s", key, std::to_string(t * 1000 + k)));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    IniDocument doc = LoadIniFile(file);
    // 6 threads with 40 keys leave 240 entries; a lower count means a lost update.
    EXPECT_EQ(doc.KeyNames("s").size(), static_cast<std::size_t>(kThreads * kKeys));
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
            EXPECT_EQ(doc.Get("s", key), std::to_string(t * 1000 + k));
        }
    }
}

TEST(IniFile, WritersInTwoProcessesLoseNoUpdate) {
    // The client and the command-line tool write one settings file: the in-process lock does not
    // reach across, the folder's advisory lock does.
    TempDir dir;
    const auto file = dir / "t.ini";
    constexpr int kKeys = 150;
    auto writeKeys = [&](const char* prefix) {
        bool ok = true;
        for (int k = 0; k < kKeys; ++k)
            ok = WriteProfileString(file, "s", prefix + std::to_string(k), "v") && ok;
        return ok;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(writeKeys("child") ? 0 : 1);
    EXPECT_TRUE(writeKeys("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(LoadIniFile(file).KeyNames("s").size(), static_cast<std::size_t>(2 * kKeys));
}

TEST(IniDocument, SerializeGivesBackTheParsedText) {
    // Mixed line ends, a doubled CR, an unclosed header and a bare "=" must all come back, so
    // parsing has to keep what it cannot interpret.
    for (std::string text :
         {"", "\r\n", "[a]", "[a]\r\nk=v\n\n; c\r\ngarbage\r\n[b", "k=v\r\r\n=\n[]\n"}) {
        EXPECT_EQ(IniDocument::Parse(text).Serialize(), text);
    }
}

TEST(IniDocument, EditsInMemory) {
    IniDocument doc = IniDocument::Parse("[a]\nx=1\n");
    EXPECT_TRUE(doc.Set("b", "y", "2"));
    EXPECT_TRUE(doc.RemoveKey("a", "x"));
    // RemoveKey tells whether something was removed, so the second call gives false, unlike
    // DeleteProfileKey for a missing key.
    EXPECT_FALSE(doc.RemoveKey("a", "x"));
    EXPECT_EQ(doc.Get("B", "Y"), "2");
    EXPECT_EQ(doc.Get("a", "x"), std::nullopt);
    // The header of the emptied [a] stays, and the new section takes the LF line ends of the
    // parsed text.
    EXPECT_EQ(doc.Serialize(), "[a]\n[b]\ny=2\n");
}

TEST(IniDocument, NamesAreUsedWithoutSurroundingBlanks) {
    IniDocument doc;
    EXPECT_TRUE(doc.Set(" s ", "\tk ", "v"));
    // An empty document has no line ends to follow and uses CRLF.
    EXPECT_EQ(doc.Serialize(), "[s]\r\nk=v\r\n");
    EXPECT_EQ(doc.Get("s ", " K"), "v");
    // Matches the existing section and key, so the value is replaced and the stored spelling "s"
    // stays.
    EXPECT_TRUE(doc.Set("S", "k", "w"));
    EXPECT_EQ(doc.Serialize(), "[s]\r\nk=w\r\n");
    // Blanks alone trim to an empty name, which is refused.
    EXPECT_FALSE(doc.Set("  ", "k", "v"));
    EXPECT_FALSE(doc.Set("s", " ", "v"));
}

}  // namespace
}  // namespace tvl::platform
