#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using namespace std::chrono_literals;

// What the first instance heard, for the test thread to wait on.
struct Heard {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> ids;
    void add(std::string id) {
        std::lock_guard lock(mutex);
        ids.push_back(std::move(id));
        cv.notify_all();
    }
    bool waitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return ids.size() >= n; });
    }
};

// A raw peer: connects, sends `bytes`, closes.
void SendRaw(const std::filesystem::path& socket, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(SingleInstance, FirstLocksSecondForwardsShowWithItsId) {
    test::TempDir dir;
    SingleInstance first(dir / "tavrinnet");
    ASSERT_EQ(first.role(), SingleInstance::Role::First);
    EXPECT_TRUE(first.locked());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "tavrinnet").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    Heard heard;
    ASSERT_TRUE(first.listen([&](std::string id) { heard.add(std::move(id)); }));

    SingleInstance second(dir / "tavrinnet");
    ASSERT_EQ(second.role(), SingleInstance::Role::Second);
    EXPECT_TRUE(second.sendShow("host-1_TIME42"));
    EXPECT_TRUE(second.sendShow(""));
    ASSERT_TRUE(heard.waitFor(2));
    EXPECT_EQ(heard.ids, (std::vector<std::string>{"host-1_TIME42", ""}));
}

TEST(SingleInstance, AnythingButOneShowLineIsIgnored) {
    test::TempDir dir;
    SingleInstance first(dir / "tavrinnet");
    Heard heard;
    ASSERT_TRUE(first.listen([&](std::string id) { heard.add(std::move(id)); }));
    SendRaw(first.socketPath(), "hello\n");
    SendRaw(first.socketPath(), "show");  // no line end
    SendRaw(first.socketPath(), "show " + std::string(SingleInstance::kMaxLine, 'x') + "\n");
    SendRaw(first.socketPath(), "SHOW\n");
    SendRaw(first.socketPath(), "show last\n");
    ASSERT_TRUE(heard.waitFor(1));
    EXPECT_EQ(heard.ids, (std::vector<std::string>{"last"}));
}

TEST(SingleInstance, NobodyListeningIsAnUnansweredRequest) {
    test::TempDir dir;
    SingleInstance first(dir / "tavrinnet");  // holds the lock, no socket
    SingleInstance second(dir / "tavrinnet");
    EXPECT_FALSE(second.sendShow("x", 200ms));
}

TEST(SingleInstance, NoFolderRunsAsFirstWithoutALock) {
    test::TempDir dir;
    std::ofstream(dir / "file") << "x";
    SingleInstance instance(dir / "file" / "tavrinnet");
    EXPECT_EQ(instance.role(), SingleInstance::Role::First);
    EXPECT_FALSE(instance.locked());
}

TEST(SingleInstance, TheLockGoesWithItsHolder) {
    test::TempDir dir;
    {
        SingleInstance first(dir / "tavrinnet");
        ASSERT_TRUE(first.listen([](std::string) {}));
    }
    SingleInstance next(dir / "tavrinnet");
    EXPECT_EQ(next.role(), SingleInstance::Role::First);
    EXPECT_TRUE(next.listen([](std::string) {}));
}

}  // namespace
}  // namespace tvl::platform
