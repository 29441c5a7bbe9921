#include "platform/file_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/platform/sandbox.h"

namespace tvl::platform {
namespace {

using testing::PermissionBits;
using testing::TempDir;
using testing::WriteText;

TEST(FileUtil, ReadWholeFileOfMissingFileOrFolderIsNothing) {
    TempDir dir;
    EXPECT_EQ(ReadWholeFile(dir / "none"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path()), std::nullopt);
    WriteText(dir / "f", std::string("a\0b", 3));
    EXPECT_EQ(ReadWholeFile(dir / "f"), std::string("a\0b", 3));
}

TEST(FileUtil, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "f", "one"));
    ASSERT_TRUE(WriteFileAtomically(dir / "f", "two"));
    EXPECT_EQ(ReadWholeFile(dir / "f"), "two");
    EXPECT_EQ(PermissionBits(dir / "f"), 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(FileUtil, FailedWriteKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "f", "old"));
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0500));
    EXPECT_FALSE(WriteFileAtomically(dir / "f", "new"));
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0700));
    EXPECT_EQ(ReadWholeFile(dir / "f"), "old");
}

TEST(FileUtil, RefusesToReplaceSomethingThatIsNotAFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "d");
    EXPECT_FALSE(WriteFileAtomically(dir / "d", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "d"));
}

// A reader never sees a half-written file: every read is exactly the old or the new content.
TEST(FileUtil, ReadersSeeOldOrNewContentNeverAMix) {
    TempDir dir;
    const std::string a(200000, 'a');
    const std::string b(150000, 'b');
    ASSERT_TRUE(WriteFileAtomically(dir / "f", a));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            std::optional<std::string> got = ReadWholeFile(dir / "f");
            if (!got || (*got != a && *got != b)) {
                ++torn;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(WriteFileAtomically(dir / "f", i % 2 == 0 ? b : a));
    }
    while (reads < 10) {
        std::this_thread::yield();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace tvl::platform
