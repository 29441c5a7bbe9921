// A fake outside program for the window tests: a shell script that writes its arguments, as one
// line, into a FIFO the test reads with a bound in real time (the program runs detached, so the
// test waits on its line, never on a sleep).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace tvl::ui::testing {

class FakeProgram {
public:
    // Writes the script `program` (made executable) and its FIFO beside it.
    explicit FakeProgram(const std::filesystem::path& program) : fifo_(program.string() + ".args") {
        ::mkfifo(fifo_.c_str(), 0600);
        readFd_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Our own writer keeps the FIFO from reporting hang-up between the program's writes.
        keepFd_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        test::WriteText(program, "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" + fifo_.string() + "'\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    ~FakeProgram() {
        ::close(readFd_);
        ::close(keepFd_);
    }
    FakeProgram(const FakeProgram&) = delete;
    FakeProgram& operator=(const FakeProgram&) = delete;

    // The arguments of the next start, or nullopt when none came within `timeout`.
    std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{readFd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char chunk[256];
            const ssize_t n = ::read(readFd_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }

private:
    std::filesystem::path fifo_;
    int readFd_ = -1;
    int keepFd_ = -1;
    std::string buffer_;
};

}  // namespace tvl::ui::testing
