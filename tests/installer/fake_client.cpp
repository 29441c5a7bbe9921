// A stand-in for the client in installer tests: records who started it, where and how, and
// which settings files existed at that moment, then says so through the FIFO "done".
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("TVL_FAKE_CLIENT_RECORD");
    if (record == nullptr) {
        return 1;
    }
    std::filesystem::path dir = record;
    std::filesystem::path cwd = std::filesystem::current_path();
    std::ofstream(dir / "uid") << ::getuid() << "\n";
    std::ofstream(dir / "cwd") << cwd.string() << "\n";
    std::ofstream args(dir / "argv");
    for (int i = 1; i < argc; ++i) {
        args << argv[i] << "\n";
    }
    args.close();
    std::ofstream seen(dir / "seen");
    auto note = [&](const char* what, const std::filesystem::path& path) {
        std::error_code ec;
        seen << what << "=" << (std::filesystem::exists(path, ec) ? 1 : 0) << "\n";
    };
    const char* appdata = std::getenv("APPDATA");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    note("config.ini", std::filesystem::path(appdata ? appdata : "") / "tavrinnet/config.ini");
    note("tavrinnet.ini", std::filesystem::path(config ? config : "") / "tavrinnet/tavrinnet.ini");
    note("downloadgame.ini", cwd / "downloadgame.ini");
    note("server.xml", cwd / "server.xml");
    seen.close();
    int fifo = ::open((dir / "done").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo >= 0) {
        (void)!::write(fifo, "x", 1);
        ::close(fifo);
    }
    return 0;
}
