// One client per user: an flock on <folder>/instance.lock (folder owner-only) and a UNIX socket
// beside it that carries a second start's "show" request to the first. Both descriptors are
// close-on-exec, so a program the client starts never holds them; the kernel drops the lock when
// the process ends, however it ends, and the next first start replaces the stale socket.
//
// The first instance accepts peers of its own user only (SO_PEERCRED), reads one bounded line
// per connection ("show" or "show <start-up id>") and ignores anything else.
//
// Thread safety: one object per process, used by the main thread; the listener calls its
// handler on a thread of its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace tvl::platform {

class SingleInstance {
public:
    enum class Role {
        First,   // we hold the lock (or there was no folder to lock in: run anyway)
        Second,  // another client of this user runs
    };

    // Takes the lock in `folder` (created owner-only when missing). When the folder cannot be
    // made or the lock file opened, logs it and runs as first without a lock.
    explicit SingleInstance(std::filesystem::path folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }
    bool locked() const { return lockFd_ >= 0; }
    const std::filesystem::path& socketPath() const { return socketPath_; }

    // Second instance: sends "show <startupId>" and waits up to `timeout` for the first to take
    // it (it closes the connection). False when nobody listens or the wait ran out.
    bool sendShow(std::string_view startupId,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) const;

    // First instance: listens on the socket (a stale one is replaced under the lock) and calls
    // `onShow` with the start-up id of each valid request. False when the socket cannot be made
    // (logged; the client runs without it).
    bool listen(std::function<void(std::string startupId)> onShow);
    // Ends the listener and closes the socket (the lock stays until destruction).
    void stopListening();

    // The request line's limit (bytes, line end included).
    static constexpr std::size_t kMaxLine = 256;
    // What one connection may take to send its line.
    static constexpr std::chrono::milliseconds kLineTimeout{1000};

private:
    void serve();
    void serveOne(int fd);

    std::filesystem::path folder_;
    std::filesystem::path socketPath_;
    Role role_ = Role::First;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::function<void(std::string)> onShow_;
    std::thread thread_;
};

// The client's folder for it: RuntimeDir()/tavrinnet.
std::filesystem::path InstanceFolder();

}  // namespace tvl::platform
