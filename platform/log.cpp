/*
 * Builds one timestamped line per call and writes it to stderr, to an appended file, or to both,
 * as two environment variables decide. DebugLogF formats its arguments and hands the text to
 * DebugLog, which checks the destinations, formats the line and writes it under one process-wide
 * mutex.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace tvl::platform {
namespace {

std::mutex& LogMutex() {
    static std::mutex m;
    return m;
}

bool DebugToStderr() {
    const char* v = std::getenv("TAVRINNET_DEBUG");
    // Unset, empty and exactly "0" count as off; "00" or "false" turn it on.
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

const char* LogFile() {
    const char* v = std::getenv("TAVRINNET_LOG_FILE");
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

std::string FormatLine(std::string_view text) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    char head[64];
    std::size_t n = std::strftime(head, sizeof head, "%Y-%m-%d %H:%M:%S", &local);
    // Milliseconds are truncated and zero-padded: 45678901 ns gives ".045".
    std::snprintf(head + n, sizeof head - n, ".%03ld [%ld] ", ts.tv_nsec / 1000000L,
                  static_cast<long>(::syscall(SYS_gettid)));
    std::string line = head;
    for (char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (c != '\r') {
            line += c;
        }
    }
    line += '\n';
    return line;
}

void WriteAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        // A short write resumes at `done`; EINTR retries, and another error or a zero return drops
        // the rest without reporting it.
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool DebugLogEnabled() {
    return DebugToStderr() || LogFile() != nullptr;
}

void DebugLog(std::string_view text) {
    bool toStderr = DebugToStderr();
    const char* file = LogFile();
    if (!toStderr && file == nullptr) {
        return;
    }
    // Formatted before the lock, so the time is that of the call, not of the write.
    std::string line = FormatLine(text);
    std::lock_guard guard(LogMutex());
    if (toStderr) {
        WriteAll(STDERR_FILENO, line);
    }
    if (file != nullptr) {
        int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            WriteAll(fd, line);
            ::close(fd);
        }
    }
}

void DebugLogF(const char* format, ...) {
    if (!DebugLogEnabled()) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass consumes its argument list, so it gets a copy; `args` is kept for the
    // second pass, which needs n + 1 bytes for the terminator.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n >= 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        DebugLog(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    va_end(args);
}

}  // namespace tvl::platform
