#include "platform/file_util.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::PermissionBits;
using testing::TempDir;
using testing::WriteText;

TEST(FileUtil, ReadWholeFileOfMissingFileOrFolderIsNothing) {
    TempDir dir;
    EXPECT_EQ(ReadWholeFile(dir / "none"), std::nullopt);
    EXPECT_EQ(ReadWholeFile(dir.path()), std::nullopt);
    // The explicit length keeps the NUL and the b; from the literal alone the string would end
    // after a.
    WriteText(dir / "f", std::string("a\0b", 3));
    EXPECT_EQ(ReadWholeFile(dir / "f"), std::string("a\0b", 3));
}

TEST(FileUtil, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "f", "one"));
    ASSERT_TRUE(WriteFileAtomically(dir / "f", "two"));
    EXPECT_EQ(ReadWholeFile(dir / "f"), "two");
    EXPECT_EQ(PermissionBits(dir / "f"), 0600u);
    // A temporary file left behind would make the count two.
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
    // Mode 0500 forbids creating or renaming entries in the folder, but f itself stays writable,
    // so writing in place would succeed and be caught here.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0500));
    EXPECT_FALSE(WriteFileAtomically(dir / "f", "new"));
    // Write permission has to come back before the folder can be emptied and removed.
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
            // A failed read counts as torn too: the name must not vanish between two versions.
            if (!got || (*got != a && *got != b)) {
                ++torn;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(WriteFileAtomically(dir / "f", i % 2 == 0 ? b : a));
    }
    // The 60 writes may be over before the reader gets going; waiting for ten reads makes sure
    // that something was checked.
    while (reads < 10) {
        std::this_thread::yield();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// A writer killed at an arbitrary point leaves the old or the new file, never a torn one.
TEST(FileUtil, KilledWriterLeavesOldOrNewFile) {
    TempDir dir;
    const std::string a(300000, 'a');
    const std::string b(200000, 'b');
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(WriteFileAtomically(dir / "f", a));
        // The child sends one byte per write call, which tells the parent how far it has got.
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            // Without an exit the child never returns into the test framework; it ends by the
            // parent's SIGKILL.
            for (int i = 0;; ++i) {
                WriteFileAtomically(dir / "f", i % 2 == 0 ? b : a);
                char c = 'w';
                [[maybe_unused]] ssize_t n = ::write(progress[1], &c, 1);
            }
        }
        ::close(progress[1]);
        char buf[8];
        std::size_t seen = 0;
        // Waits for round + 1 bytes, so the kill comes after a different number of writes in each
        // round, at an unplanned point of the child's loop. With the parent's write end closed,
        // read returns 0 if the child dies early, and the assertion fails instead of blocking.
        while (seen < static_cast<std::size_t>(round + 1)) {
            ssize_t n =
                ::read(progress[0], buf, std::min<std::size_t>(sizeof buf, round + 1 - seen));
            ASSERT_GT(n, 0);
            seen += static_cast<std::size_t>(n);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(progress[0]);
        std::optional<std::string> got = ReadWholeFile(dir / "f");
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == a || *got == b) << "size " << got->size();
    }
}

}  // namespace
}  // namespace tvl::platform
