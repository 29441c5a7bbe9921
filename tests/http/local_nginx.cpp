/*
 * Runs a private nginx for tests, with its files, configuration and logs in a fresh temporary
 * folder. Start makes the folder, writes the files and calls launch, which picks a port, writes
 * the configuration, spawns the process and waits until it accepts connections. A failed launch is
 * tried again on a newly chosen port. The object owns the process and the folder, and its
 * destructor ends the first before it removes the second.
 */
#include "tests/http/local_nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program; it hands the environment of the test on to nginx.
extern char** environ;

namespace tvl::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A port nobody listens on right now (nginx may still lose it to a racer: Start retries).
std::uint16_t FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    // The zeroed address asks for port 0, which lets the kernel choose a free one; getsockname
    // then reads the choice back.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    // The port has to be released before nginx can bind it.
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool Accepts(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The temporary stream is flushed and closed at the end of its statement, so the file is complete
// on return. An existing file is replaced, which a second launch relies on for nginx.conf.
void WriteFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace

std::string LocalNginx::Executable() {
    const char* configured = std::getenv("TVL_NGINX");
    // An empty variable counts as unset. A path that is set but cannot be executed gives an empty
    // result, with no fall back to the default.
    std::string path = configured && *configured ? configured : "/usr/sbin/nginx";
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

std::unique_ptr<LocalNginx> LocalNginx::Start(const std::map<std::string, std::string>& files,
                                              const std::string& serverConfig) {
    const std::string executable = Executable();
    if (executable.empty())
        return nullptr;
    std::unique_ptr<LocalNginx> nginx(new LocalNginx);
    // mkdtemp overwrites the six X in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "tvl-nginx-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return nullptr;
    nginx->folder_ = pattern;
    // Keys must be relative: joining a path that starts with '/' would discard the folder.
    for (const auto& [path, contents] : files) {
        WriteFile(fs::path(nginx->folder_) / "html" / path, contents);
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (nginx->launch(executable, serverConfig))
            return nginx;
    }
    return nullptr;
}

bool LocalNginx::launch(const std::string& executable, const std::string& serverConfig) {
    port_ = FreeLoopbackPort();
    const fs::path dir = folder_;
    for (const char* sub : {"body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        fs::create_directories(dir / "temp" / sub);
    }
    const std::string d = dir.string();
    // Without daemon and master process, the spawned pid is the server itself, so waitpid and kill
    // reach it directly. The temp paths keep nginx out of its built-in folders, and the high
    // keepalive_requests keeps it from closing connections that tests reuse.
    WriteFile(dir / "nginx.conf",
              "daemon off;\nmaster_process off;\nworker_processes 1;\n"
              "pid " +
                  d + "/nginx.pid;\nerror_log " + d +
                  "/error.log;\n"
                  "events { worker_connections 64; }\n"
                  "http {\n"
                  "  access_log off;\n"
                  "  default_type application/octet-stream;\n"
                  "  keepalive_requests 100000;\n"
                  "  client_body_temp_path " +
                  d +
                  "/temp/body;\n"
                  "  proxy_temp_path " +
                  d +
                  "/temp/proxy;\n"
                  "  fastcgi_temp_path " +
                  d +
                  "/temp/fastcgi;\n"
                  "  uwsgi_temp_path " +
                  d +
                  "/temp/uwsgi;\n"
                  "  scgi_temp_path " +
                  d +
                  "/temp/scgi;\n"
                  "  server {\n"
                  "    listen 127.0.0.1:" +
                  std::to_string(port_) +
                  ";\n"
                  "    root " +
                  d + "/html;\n" + serverConfig +
                  "\n  }\n"
                  "}\n");
    const std::string conf = d + "/nginx.conf";
    const std::string errorLog = d + "/error.log";
    // -e names the error log for the time before the configuration is read.
    char* argv[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("-p"),
                    const_cast<char*>(d.c_str()),          const_cast<char*>("-c"),
                    const_cast<char*>(conf.c_str()),       const_cast<char*>("-e"),
                    const_cast<char*>(errorLog.c_str()),   nullptr};
    if (::posix_spawn(&pid_, executable.c_str(), nullptr, nullptr, argv, environ) != 0) {
        pid_ = -1;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG only polls, and returns 0 while nginx runs. This comes before Accepts, which
        // would also succeed if another process held the port.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended: the port was taken
            pid_ = -1;
            return false;
        }
        if (Accepts(port_))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The process has been reaped and its number may be reused, so the destructor must not signal
    // it.
    pid_ = -1;
    return false;
}

LocalNginx::~LocalNginx() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

// The path needs its leading '/', since it directly follows the port.
std::string LocalNginx::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace tvl::test
