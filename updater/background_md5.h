// An MD5 digest computed on a helper thread while the caller goes on (a download hashes what
// it already wrote while the next bytes arrive, so the digest adds little to the wall time).
// At most kMaxQueued pieces wait; add() blocks beyond that, so memory stays bounded.
//
// Thread safety: one producer thread calls add() and finish(); the helper is internal.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/md5.h"

namespace tvl::updater {

class BackgroundMd5 {
public:
    static constexpr std::size_t kMaxQueued = 4;

    BackgroundMd5();
    ~BackgroundMd5();  // waits for the helper
    BackgroundMd5(const BackgroundMd5&) = delete;
    BackgroundMd5& operator=(const BackgroundMd5&) = delete;

    void add(std::string piece);
    // Lower-case hex digest of every piece added; call once.
    std::string finish();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    bool closed_ = false;
    platform::Md5Stream md5_;  // the helper's alone until it ends
    std::thread helper_;
};

}  // namespace tvl::updater
