// A stand-in for the client in the end-to-end test: records each start (pid, working folder,
// the marker its own file ends with) in $TVL_STUB_RECORD, tells $TVL_STUB_FIFO, then waits for
// a signal.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main() {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(self)), {});
    const std::string marker =
        bytes.size() >= 13 && bytes.compare(bytes.size() - 13, 13, "tvl-version-2") == 0 ? "new"
                                                                                         : "old";
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        cwd[0] = '?';
    }
    if (const char* record = std::getenv("TVL_STUB_RECORD")) {
        std::ofstream(record, std::ios::app)
            << "start " << getpid() << " " << cwd << " " << marker << "\n";
    }
    if (const char* fifo = std::getenv("TVL_STUB_FIFO")) {
        std::ofstream(fifo) << "started " << marker << std::endl;
    }
    for (;;) {
        pause();
    }
}
