// A value that one thread may replace while others read it: every access copies under a small
// lock, so a reader sees the old or the new value, never a mixture.
#pragma once

#include <mutex>
#include <utility>

namespace tvl::core {

template <typename T>
class Synced {
public:
    Synced() = default;
    explicit Synced(T v) : value_(std::move(v)) {}
    Synced(const Synced&) = delete;
    Synced& operator=(const Synced&) = delete;

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }
    // Replaces the value and returns the old one, in one step (test-and-set of a flag).
    T exchange(T v) {
        std::lock_guard lock(mutex_);
        std::swap(value_, v);
        return v;
    }
    // Convenience: ctx.userName = "138...".
    Synced& operator=(T v) {
        set(std::move(v));
        return *this;
    }
    operator T() const { return get(); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace tvl::core
