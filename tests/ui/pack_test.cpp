/*
 * Tests the pack file that holds the user interface's pages and pictures, from its raw bytes up to
 * a page loaded in a view. A pack is "hsf", a block length N in four bytes with the lowest first,
 * N bytes of contents, and an XML index whose elements give an offset and len inside the block.
 * Good packs come from the builder; broken ones are put together by hand from a header, a block
 * and an index that need not agree. Later groups work with real files in a temporary folder, check
 * what the builder refuses, and load the pack named by TVL_UI_PACK_FILE.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/ui/engine/headless_renderer.h"
#include "client/ui/engine/html_view.h"
#include "client/ui/pack/hsf_writer.h"
#include "client/ui/pack/xml_document.h"
#include "tests/ui/test_support.h"

namespace tvl::ui {
namespace {

namespace fs = std::filesystem;
using testing::BuildPack;
using testing::Bytes;
using testing::Text;

// Writes n as it is given, without comparing it to the block's size, so that a test can make the
// header lie. For n = 3 the length bytes are 03 00 00 00, and the block starts at byte 7.
std::string PackOf(std::uint32_t n, const std::string& block, const std::string& index) {
    std::string file = "hsf";
    for (int shift = 0; shift < 32; shift += 8) {
        file += static_cast<char>((n >> shift) & 0xFF);
    }
    return file + block + index;
}

std::string Index(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<res>" + entries +
           "</res>";
}

// The contents are 12, 8, 8, 17 and 6 bytes long in index order, so N is 51. There is no
// wifilogo0.png, which the not-found paths rely on.
const std::string kShippedLike = BuildPack({
    {"index.html", "<html>main</html>"},
    {"style.css", "body{}"},
    {"images/suo.png", "lock-picture"},
    {"images/wifilogo1.png", "signal-1"},
    {"images/wifilogo4.png", "signal-4"},
});

TEST(PackTest, FindsFilesWithTheirBytes) {
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(kShippedLike));
    ASSERT_TRUE(pack.isOpen());
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    ASSERT_TRUE(pack.LookupEntry("index.html", &data, &length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "<html>main</html>");
    ASSERT_TRUE(pack.LookupEntry("images/suo.png", &data, &length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "lock-picture");
    // The pointer is into the pack's own block: two lookups agree.
    const std::uint8_t* again = nullptr;
    // The pointer is compared, not the text, so a lookup that returned a fresh copy would fail
    // here.
    pack.LookupEntry("images/suo.png", &again, &length);
    EXPECT_EQ(again, data);
    EXPECT_EQ(Text(*pack.Lookup("style.css")), "body{}");
}

TEST(PackTest, BuilderWritesTheLayout) {
    const std::string& file = kShippedLike;
    ASSERT_EQ(file.substr(0, 3), "hsf");
    // Each byte is made unsigned first, since a plain char of 0x80 or more could be negative and
    // fill the higher bits with ones. The top byte is widened before its shift so that it cannot
    // run into the sign bit of an int.
    const std::uint32_t n = static_cast<std::uint8_t>(file[3]) |
                            static_cast<std::uint8_t>(file[4]) << 8 |
                            static_cast<std::uint8_t>(file[5]) << 16 |
                            static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[6])) << 24;
    // Contents back to back in index order (folders and files sorted by name).
    EXPECT_EQ(file.substr(7, n), "lock-picturesignal-1signal-4<html>main</html>body{}");
    const std::string index = file.substr(7 + n);
    // rfind with position 0 looks only at the start of the text, so this is a "starts with" test.
    EXPECT_EQ(
        index.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<res>", 0),
        0u);
    // Offsets count from the start of the block, not of the file: suo.png fills 0 to 11, the two
    // signal pictures start at 12 and 20, and index.html at 28.
    EXPECT_NE(index.find("<suo.png offset=\"0\" len=\"12\"/>"), std::string::npos);
    EXPECT_NE(index.find("<wifilogo1.png offset=\"12\" len=\"8\"/>"), std::string::npos);
    EXPECT_NE(index.find("<index.html offset=\"28\" len=\"17\"/>"), std::string::npos);
}

class NotFoundTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NotFoundTest, IsNotFound) {
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(kShippedLike));
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    EXPECT_FALSE(pack.LookupEntry(GetParam(), &data, &length)) << GetParam();
}

// A path must match the names below the root exactly. Leading slashes, dot parts, empty parts and
// a trailing slash are not tidied up, expressions are not evaluated, and "res/index.html" fails
// because the search already starts inside res.
INSTANTIATE_TEST_SUITE_P(Paths, NotFoundTest,
                         ::testing::Values("images",                // a folder
                                           "images/wifilogo0.png",  // level 0 has no picture
                                           "/index.html", "./index.html", "/res/index.html",
                                           "http://www.example.com/index.html", "", ".", "..",
                                           "images/", "images[", "1 + 1", "index.html/@len",
                                           "//res", "index.html/..",
                                           // expressions are not looked up any more
                                           "images/*[1]", "images/../style.css", "*", "count(//*)",
                                           "images//suo.png", "images/./suo.png",
                                           "res/index.html"));

TEST(PackTest, APathWithAnEmbeddedNulIsNotFound) {
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(kShippedLike));
    // The length is given because the text would otherwise end at the NUL: 10 characters, the NUL
    // and 4 more make 15. A lookup that stopped at the NUL would wrongly find index.html.
    EXPECT_FALSE(pack.Lookup(std::string_view("index.html\0.png", 15)));
}

TEST(PackTest, PathsWalkTheIndexFromRes) {
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(kShippedLike));
    EXPECT_EQ(Text(*pack.Lookup("images/suo.png")), "lock-picture");
    EXPECT_EQ(Text(*pack.Lookup("style.css")), "body{}");
}

struct BadPack {
    // Also becomes part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts in names.
    const char* name;
    std::string file;
};
// Prints the short name in place of the file's binary contents.
void PrintTo(const BadPack& c, std::ostream* os) {
    *os << c.name;
}

class RejectedPackTest : public ::testing::TestWithParam<BadPack> {};

TEST_P(RejectedPackTest, FindsNothing) {
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(GetParam().file));
    EXPECT_FALSE(pack.isOpen());
    // The good index does list a.txt, so a reader that let one of the damaged packs through would
    // have something to find.
    EXPECT_FALSE(pack.Lookup("a.txt"));
}

// Fits the block "abc" with N = 3; most rows below take that sound pack and spoil one part of it.
const std::string kGoodIndex = Index("<a.txt offset=\"0\" len=\"3\"/>");

// NHuge checks the bounds arithmetic: 7 + 0xFFFFFFFF wraps to 6 in 32 bits and would look like a
// position inside the file. TruncatedIndex loses the last four characters, so the root is never
// closed. The last two rows show that nothing may follow the single root element.
INSTANTIATE_TEST_SUITE_P(
    Files, RejectedPackTest,
    ::testing::Values(BadPack{"Empty", ""}, BadPack{"HeaderOnly", PackOf(0, "", "")},
                      BadPack{"BadMagic", "HSF" + PackOf(3, "abc", kGoodIndex).substr(3)},
                      BadPack{"NoIndex", PackOf(3, "abc", "")},  // N == size - 7
                      BadPack{"NTooLarge", PackOf(1000, "abc", kGoodIndex)},
                      BadPack{"NOneTooLarge",
                              PackOf(4, "abc", kGoodIndex)},  // index starts inside the declaration
                      BadPack{"NHuge", PackOf(0xFFFFFFFFu, "abc", kGoodIndex)},
                      BadPack{"TruncatedIndex",
                              PackOf(3, "abc", kGoodIndex.substr(0, kGoodIndex.size() - 4))},
                      BadPack{"NotXml", PackOf(3, "abc", "this is not xml")},
                      BadPack{"TwoRoots", PackOf(3, "abc", "<res/><res/>")},
                      BadPack{"TrailingText", PackOf(3, "abc", kGoodIndex + "junk")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PackTest, ParseErrorsAreRecorded) {
    const CXMLDocument good = CXMLDocument::FromBytes(Bytes(PackOf(3, "abc", kGoodIndex)));
    EXPECT_TRUE(good.isOpen());
    EXPECT_EQ(good.parseErrorReason(), "");
    // Line and column are -1 as long as there is no parse error.
    EXPECT_EQ(good.parseErrorLine(), -1);
    EXPECT_EQ(good.parseErrorColumn(), -1);
    const CXMLDocument bad = CXMLDocument::FromBytes(Bytes(
        PackOf(3, "abc", "<?xml version=\"1.0\"?>\r\n<res>\r\n  <a.txt offset=\"0\" </res>")));
    EXPECT_FALSE(bad.isOpen());
    EXPECT_NE(bad.parseErrorReason(), "");
    EXPECT_EQ(bad.parseErrorLine(), 3);
    EXPECT_GT(bad.parseErrorColumn(), 1);
}

// The contents are compared only in rows where the entry is found, so the other rows leave them
// empty.
struct EntryCase {
    const char* attributes;
    bool found;
    const char* contents;
};
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.attributes;
}

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, EntriesMustLieInsideTheBlock) {
    // The block's bytes are the digits 0 to 9, so each byte shows its own offset in the result.
    const std::string file =
        PackOf(10, "0123456789", Index(std::string("<f ") + GetParam().attributes + "/>"));
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(file));
    // A bad entry does not spoil the pack: it opens, and only the lookup of that entry fails.
    ASSERT_TRUE(pack.isOpen());
    const auto entry = pack.Lookup("f");
    ASSERT_EQ(entry.has_value(), GetParam().found) << GetParam().attributes;
    if (entry) {
        EXPECT_EQ(Text(*entry), GetParam().contents);
    }
}

// An entry fits if offset + len is at most N = 10: offset 10 with len 0 is an empty file, while 8
// + 3 = 11 is refused. Numbers are read leniently, skipping leading spaces and stopping at the
// first character that is no digit, so " 3xyz" is 3 and gives "34". A negative or far too large
// number is refused, and so is an entry that lacks either attribute.
INSTANTIATE_TEST_SUITE_P(
    Attributes, EntryTest,
    ::testing::Values(EntryCase{"offset=\"2\" len=\"3\"", true, "234"},
                      EntryCase{"offset=\"0\" len=\"10\"", true, "0123456789"},
                      EntryCase{"offset=\"10\" len=\"0\"", true, ""},
                      EntryCase{"offset=\"8\" len=\"3\"", false, ""},   // ends past N
                      EntryCase{"offset=\"11\" len=\"0\"", false, ""},  // starts past N
                      EntryCase{"offset=\"-1\" len=\"2\"", false, ""},
                      EntryCase{"offset=\"0\" len=\"-1\"", false, ""},
                      EntryCase{"offset=\"4294967295\" len=\"4294967295\"", false, ""},
                      EntryCase{"offset=\"99999999999999999999999\" len=\"1\"", false, ""},
                      EntryCase{"offset=\"abc\" len=\"2\"", true, "01"},  // not a number: 0
                      EntryCase{"offset=\" 3xyz\" len=\"2 \"", true, "34"},
                      EntryCase{"len=\"2\"", false, ""},  // no offset: not a file
                      EntryCase{"offset=\"2\"", false, ""}));

// ---- files on disk ----

class PackFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders; remove_all clears what an earlier run may have left under the same
        // name.
        dir = fs::temp_directory_path() /
              ("tvl_pack_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const fs::path& rel, const std::string& contents) {
        fs::create_directories((dir / rel).parent_path());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the test reads it.
        std::ofstream(dir / rel, std::ios::binary) << contents;
    }
    fs::path dir;
};

TEST_F(PackFileTest, OpensAPackFile) {
    write("tavrinnet.hsf", kShippedLike);
    const CXMLDocument pack(dir / "tavrinnet.hsf");
    EXPECT_EQ(Text(*pack.Lookup("images/wifilogo4.png")), "signal-4");
}

TEST_F(PackFileTest, AMissingOrTruncatedFileFindsNothing) {
    EXPECT_FALSE(CXMLDocument(dir / "none.hsf").isOpen());
    // The index stands at the end of the file, so the cut takes its closing tag.
    write("cut.hsf", kShippedLike.substr(0, kShippedLike.size() / 2));
    EXPECT_FALSE(CXMLDocument(dir / "cut.hsf").isOpen());
    EXPECT_FALSE(CXMLDocument(dir).isOpen());  // a folder
}

TEST_F(PackFileTest, BuildsFromAFolder) {
    write("src/index.html", "<p>i</p>");
    write("src/images/a.png", "A");
    write("src/images/icons/b.gif", "B");
    write("src/images/empty.png", "");
    const std::string file = BuildPackFromFolder(dir / "src");
    // The builder's output is read back through the normal reader, so this checks that the two
    // agree on nested folders. The empty file must be found with no bytes, while the folder
    // "images/icons" is not found at all.
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(file));
    EXPECT_EQ(Text(*pack.Lookup("index.html")), "<p>i</p>");
    EXPECT_EQ(Text(*pack.Lookup("images/a.png")), "A");
    EXPECT_EQ(Text(*pack.Lookup("images/icons/b.gif")), "B");
    EXPECT_EQ(Text(*pack.Lookup("images/empty.png")), "");
    EXPECT_FALSE(pack.Lookup("images/icons"));
}

TEST_F(PackFileTest, RefusesNamesThatAreNotXmlNames) {
    write("src/index.html", "x");
    write("src/images/1.png", "x");
    // File names become element names in the index, and an XML name cannot start with a digit.
    try {
        BuildPackFromFolder(dir / "src");
        FAIL() << "an invalid name was packed";
    } catch (const PackError& e) {
        // The exception is caught by hand, and not with EXPECT_THROW, to check that its message
        // names the offending path.
        EXPECT_NE(std::string(e.what()).find("images/1.png"), std::string::npos) << e.what();
    }
    EXPECT_THROW(BuildPackFromFolder(dir / "nothing"), PackError);
}

TEST_F(PackFileTest, RefusesHiddenFiles) {
    write("src/.index.html.swp", "x");
    // A hidden file is not skipped quietly: the whole build fails, so a leftover file in the
    // folder is noticed.
    EXPECT_THROW(BuildPackFromFolder(dir / "src"), PackError);
}

class EntryNameTest : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(EntryNameTest, IsAnXmlNameWithoutColon) {
    EXPECT_EQ(IsValidEntryName(GetParam().first), GetParam().second) << GetParam().first;
}

// Digits, "-" and "." are allowed inside a name but not at its start. The last three rows are not
// valid UTF-8: bytes that never occur in it, a lead byte without its second byte, and a longer
// than necessary form of "/".
INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    ::testing::Values(std::pair{"index.html", true}, std::pair{"wifilogo1.png", true},
                      std::pair{"_x", true}, std::pair{"a-b_c.d", true},
                      std::pair{"\xE5\x9B\xBE\xE7\x89\x87.png", true},  // Chinese letters
                      std::pair{"", false}, std::pair{"1.png", false}, std::pair{"-a", false},
                      std::pair{".hidden", false}, std::pair{"a b", false}, std::pair{"a:b", false},
                      std::pair{"a/b", false}, std::pair{"a(1).png", false},
                      std::pair{"\xFF\xFE", false}, std::pair{"a\xC3", false},
                      std::pair{"\xC0\xAF", false}));  // overlong "/"

TEST(PackBuilderTest, RefusesDuplicatesAndFileFolderClashes) {
    PackBuilder builder;
    builder.addFile("images/a.png", "1");
    // Refused in turn: the same file again, a file used as a folder, a folder used as a file, and
    // two paths with an empty part, in the middle and at the end.
    EXPECT_THROW(builder.addFile("images/a.png", "2"), PackError);
    EXPECT_THROW(builder.addFile("images/a.png/b.png", "2"), PackError);
    EXPECT_THROW(builder.addFile("images", "2"), PackError);
    EXPECT_THROW(builder.addFile("images//b.png", "2"), PackError);
    EXPECT_THROW(builder.addFile("images/", "2"), PackError);
}

// ---- the pack the build ships ----

TEST(ShippedPackTest, TheMainPageLoadsWithAllItsResources) {
    const CXMLDocument pack{fs::path(TVL_UI_PACK_FILE)};
    ASSERT_TRUE(pack.isOpen()) << TVL_UI_PACK_FILE;
    HtmlView view;
    testing::PackServingWindow window(view, pack);
    ASSERT_TRUE(window.loadPage("index.html"));
    auto& headless = static_cast<HeadlessRenderer&>(view.renderer());
    // Without this check a page that asked for nothing would pass the next one, as its list of
    // failures would be empty too.
    EXPECT_FALSE(headless.resources().empty());
    EXPECT_TRUE(headless.failedResources().empty());
}

}  // namespace
}  // namespace tvl::ui
