#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <time.h>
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

StopSignals::StopSignals(std::function<void(int signal)> onStop, Delivery delivery)
    : onStop_(std::move(onStop)) {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    sigemptyset(&stops_);
    sigaddset(&stops_, SIGINT);
    sigaddset(&stops_, SIGTERM);
    if (delivery == Delivery::Blocked) {
        pthread_sigmask(SIG_BLOCK, &stops_, &previousMask_);
        blocked_ = true;
        signalFd_ = ::signalfd(-1, &stops_, SFD_CLOEXEC);
    }
    // The reading thread starts with both signals blocked, so that the kernel never picks it
    // for a handler: one run on a thread parked in poll() or read() may be put off until the
    // call returns (ThreadSanitizer defers handlers outside the calls it knows to block, and
    // SA_RESTART resumes the call), and nothing would ever wake it.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stops_, &previous);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
}

void StopSignals::run() {
    pollfd fds[2] = {{g_pipe[0], POLLIN, 0}, {signalFd_, POLLIN, 0}};
    const nfds_t count = signalFd_ >= 0 ? 2 : 1;
    for (;;) {
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (count == 2 && (fds[1].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signalFd_, &info, sizeof info) == sizeof info) {
                take(static_cast<int>(info.ssi_signo));
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            unsigned char byte = 0;
            const ssize_t n = ::read(g_pipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || byte == 0) {
                return;  // the destructor's own wake-up
            }
            take(byte);
        }
    }
}

void StopSignals::take(int signal) {
    // The first signal stops; later ones are taken here too and change nothing.
    int none = 0;
    if (received_.compare_exchange_strong(none, signal) && onStop_) {
        onStop_(signal);
    }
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
    if (blocked_) {
        // A second Ctrl-C still waiting would, once unblocked, end the process the hard way.
        const timespec now{};
        while (sigtimedwait(&stops_, nullptr, &now) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    if (signalFd_ >= 0) {
        ::close(signalFd_);
    }
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace tvl::platform
