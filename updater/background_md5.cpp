#include "updater/background_md5.h"

namespace tvl::updater {

BackgroundMd5::BackgroundMd5() : helper_([this] { run(); }) {}

BackgroundMd5::~BackgroundMd5() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    if (helper_.joinable()) {
        helper_.join();
    }
}

void BackgroundMd5::add(std::string piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
    queue_.push_back(std::move(piece));
    lock.unlock();
    changed_.notify_all();
}

std::string BackgroundMd5::finish() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    helper_.join();
    return md5_.finish();
}

void BackgroundMd5::run() {
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
        if (queue_.empty()) {
            return;  // closed and drained
        }
        std::string piece = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        md5_.update(piece);
    }
}

}  // namespace tvl::updater
