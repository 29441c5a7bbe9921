#include "platform/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tvl::platform {
namespace {

using testing::PermissionBits;
using testing::ReadText;
using testing::ScopedEnv;
using testing::TempDir;

// Splits at '\n'. A trailing newline adds no empty entry, so "a\nb\n" gives 2 and the sizes below
// count log records.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] (.*))");

TEST(DebugLog, OffUnlessAsked) {
    TempDir dir;
    ScopedEnv debug("TAVRINNET_DEBUG", std::nullopt);
    ScopedEnv file("TAVRINNET_LOG_FILE", std::nullopt);
    EXPECT_FALSE(DebugLogEnabled());
    ::testing::internal::CaptureStderr();
    DebugLog("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Shadows `debug` until the end of the scope: "0" has to mean off, just as unset does.
    ScopedEnv zero("TAVRINNET_DEBUG", "0");
    EXPECT_FALSE(DebugLogEnabled());
}

TEST(DebugLog, WritesOneLineToStderrWhenDebugIsSet) {
    ScopedEnv debug("TAVRINNET_DEBUG", "1");
    ScopedEnv file("TAVRINNET_LOG_FILE", std::nullopt);
    ::testing::internal::CaptureStderr();
    // The newline must come out as a backslash and an 'n', or one call would become two lines.
    DebugLog("login answer: {\"code\":200}\nsecond");
    std::string out = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLine)) << lines[0];
    EXPECT_EQ(m[1], "login answer: {\"code\":200}\\nsecond");
}

TEST(DebugLog, AppendsToTheLogFileOwnerOnly) {
    TempDir dir;
    ScopedEnv debug("TAVRINNET_DEBUG", std::nullopt);
    ScopedEnv file("TAVRINNET_LOG_FILE", (dir / "debug.log").string());
    // Debugging is unset here, so the file name alone has to turn logging on.
    DebugLog("one");
    DebugLogF("two %d %s", 2, "x");
    std::vector<std::string> lines = Lines(ReadText(dir / "debug.log"));
    ASSERT_EQ(lines.size(), 2u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kLine));
    EXPECT_EQ(m[1], "one");
    ASSERT_TRUE(std::regex_match(lines[1], m, kLine));
    EXPECT_EQ(m[1], "two 2 x");
    EXPECT_EQ(PermissionBits(dir / "debug.log"), 0600u);
}

TEST(DebugLog, LinesFromManyThreadsStayWhole) {
    TempDir dir;
    ScopedEnv file("TAVRINNET_LOG_FILE", (dir / "debug.log").string());
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    const std::string payload(300, 'p');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                DebugLog("t" + std::to_string(t) + " " + payload);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    std::vector<std::string> lines = Lines(ReadText(dir / "debug.log"));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
        // Drops "t", one digit and a space. With 10 threads or more the prefix would grow and the
        // 3 would be wrong.
        EXPECT_EQ(m[1].str().substr(3), payload);
    }
}

}  // namespace
}  // namespace tvl::platform
