// A stand-in for the client, the updater and TVLrpc in uninstaller tests. Usage:
//   proc_stub <check file> <record file> [--ignore-term]
// Says "r" on stdout once its handler is in place. On SIGTERM it records whether <check file>
// still existed (nothing may be deleted before the programs end), then exits.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

volatile sig_atomic_t gTerm = 0;

void OnTerm(int) {
    gTerm = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    if (argc > 3 && std::strcmp(argv[3], "--ignore-term") == 0) {
        ::signal(SIGTERM, SIG_IGN);
    } else {
        struct sigaction sa {};
        sa.sa_handler = OnTerm;
        ::sigaction(SIGTERM, &sa, nullptr);
    }
    if (::write(1, "r", 1) != 1) {
        return 2;
    }
    while (gTerm == 0) {
        ::pause();
    }
    const char* seen = ::access(argv[1], F_OK) == 0 ? "files-present" : "files-gone";
    int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!::write(fd, seen, std::strlen(seen));
        ::close(fd);
    }
    return 0;
}
