#include "platform/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace tvl::platform {

namespace {

// The pipe the handler writes the signal's number to; one StopSignals at a time.
int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int signal)> onStop) : onStop_(std::move(onStop)) {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    // The reading thread starts with both signals blocked, so that the kernel never picks it
    // for them: a handler run on a thread parked in read() may be put off until read() returns
    // (ThreadSanitizer defers handlers outside the calls it knows to block, and SA_RESTART
    // resumes the read), and nothing would ever wake it.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    thread_ = std::thread([this, fd = g_pipe[0]] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(fd, &byte, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || byte == 0) {
                return;  // the destructor's own wake-up
            }
            // The first signal stops; later ones are taken here too and change nothing.
            int none = 0;
            if (received_.compare_exchange_strong(none, byte) && onStop_) {
                onStop_(byte);
            }
        }
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
}

StopSignals::~StopSignals() {
    if (g_pipe[1] < 0) {
        return;
    }
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    const unsigned char wake = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &wake, 1);
    thread_.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace tvl::platform
