// "updateLog.txt" in the per-user folder: one line per event, "YYYY-MM-DD HH:MM:SS message",
// appended (the file is created owner-only), text in the ANSI code page. Shared by TVLupd and
// TVLrpc; each line is one write on an O_APPEND descriptor, so the two never interleave.
//
// Thread safety: any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/clock.h"

namespace tvl::updater {

inline constexpr std::string_view kUpdateLogFile = "updateLog.txt";

class UpdateLog {
public:
    UpdateLog(std::filesystem::path file, const platform::Clock& clock)
        : file_(std::move(file)), clock_(clock) {}

    // `message` is UTF-8 (our sources); a failed write is dropped, as every log of the updater.
    void write(std::string_view message) const;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    const platform::Clock& clock_;
};

}  // namespace tvl::updater
