/*
 * Runs a simulator program as a child process and talks to its admin interface over HTTP. The
 * constructor gives the child a pipe as standard output, waits for its ready line and only then
 * reads the admin address from the endpoints file, so a test should check ready() before making
 * admin calls. The GET and POST helpers share one request method that turns the response into
 * JSON. A second class points TAVRINNET_ENDPOINTS at a file for its lifetime and reloads the
 * platform's settings at both ends.
 */
#include "tests/support/simulator_process.h"

#include <fcntl.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "client/service/http/http_client.h"
#include "platform/endpoints.h"
#include "platform/ini.h"

extern char** environ;

namespace tvl::test {

namespace {

using Clock = std::chrono::steady_clock;

// Reads from `fd` until a line starting with "ready " arrived, the pipe closed, or `deadline`.
bool WaitForReady(int fd, Clock::time_point deadline) {
    // Kept across reads because a pipe delivers bytes, not lines: "rea" and "dy " may come
    // separately and match only once joined.
    std::string seen;
    for (;;) {
        // Worked out anew on each turn, so a child that keeps printing other lines cannot stretch
        // the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // Zero is the end of the pipe: no write end is open any more, so a ready line can no
        // longer come.
        if (n <= 0) {
            return false;
        }
        seen.append(buf, static_cast<std::size_t>(n));
        // Matches at the very start of the output or right after a newline; "not ready " in the
        // middle of a line does not count.
        if (seen.rfind("ready ", 0) == 0 || seen.find("\nready ") != std::string::npos) {
            return true;
        }
    }
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::filesystem::path& program,
                                   const std::filesystem::path& dir,
                                   const std::filesystem::path& seed)
    : endpoints_(dir / "endpoints.ini") {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes as its
    // standard output does not inherit the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string programText = program.string();
    const std::string endpointsText = endpoints_.string();
    std::vector<std::string> args = {programText, "--endpoints-out", endpointsText, "--config-port",
                                     "0"};
    if (!seed.empty()) {
        args.push_back("--seed");
        args.push_back(seed.string());
    }
    // These pointers lead into the strings of args, so args must be complete before this point: a
    // later push_back could move them.
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int rc =
        ::posix_spawn(&pid_, programText.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end must go too: while it is open, read() would not see the end of the
    // pipe when the child dies.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    ready_ = WaitForReady(out[0], Clock::now() + std::chrono::seconds(30));
    // The simulator's later output is not needed; reading stops here and the pipe closes,
    // which it tolerates (it ignores SIGPIPE).
    ::close(out[0]);
    if (ready_) {
        adminUrl_ = platform::GetProfileString(endpoints_, "simulator", "adminUrl", "", 200);
        // A child that reported ready but left no adminUrl counts as not ready, since admin()
        // would have no address to call.
        ready_ = !adminUrl_.empty();
    }
}

SimulatorProcess::~SimulatorProcess() {
    // Covers a failed pipe and a failed spawn; kill() with -1 would signal every process this user
    // may signal.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // Returns 0 while the child still runs; any other result ends the loop, and a child that has
    // ended is reaped here.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Json::Value SimulatorProcess::admin(const std::string& method, std::string_view path,
                                    const std::string& body, int* httpStatus) const {
    service::CHttpClient http;
    service::HttpRequestOptions options;
    options.method = method;
    if (!body.empty()) {
        options.body = body;
        options.contentType = "application/json";
    }
    http.request(adminUrl_ + std::string(path), options);
    if (httpStatus != nullptr) {
        *httpStatus = http.statusCode();
    }
    // The status was handed out above, so the caller sees -1 next to the null value. Other
    // statuses, errors included, go on to the parser.
    if (http.statusCode() == -1) {
        return Json::Value();
    }
    const std::string text(http.responseBody());
    Json::CharReaderBuilder builder;
    Json::Value answer;
    std::string errors;
    const auto reader = std::unique_ptr<Json::CharReader>(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors)) {
        return Json::Value();
    }
    return answer;
}

Json::Value SimulatorProcess::adminGet(std::string_view pathAndQuery, int* httpStatus) const {
    return admin("GET", pathAndQuery, {}, httpStatus);
}

Json::Value SimulatorProcess::adminPost(std::string_view path, const Json::Value& body,
                                        int* httpStatus) const {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return admin("POST", path, Json::writeString(builder, body), httpStatus);
}

ScopedEndpoints::ScopedEndpoints(const std::filesystem::path& file) {
    // Copied because setenv may invalidate the pointer. If the variable was not set, old_ stays
    // empty and the destructor unsets it, which differs from restoring an empty text.
    if (const char* old = std::getenv("TAVRINNET_ENDPOINTS")) {
        old_ = old;
    }
    ::setenv("TAVRINNET_ENDPOINTS", file.c_str(), 1);
    platform::ReloadCurrentEndpoints();
}

ScopedEndpoints::~ScopedEndpoints() {
    if (old_) {
        ::setenv("TAVRINNET_ENDPOINTS", old_->c_str(), 1);
    } else {
        ::unsetenv("TAVRINNET_ENDPOINTS");
    }
    platform::ReloadCurrentEndpoints();
}

Json::Value JsonObject(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    // Starting as an object makes an empty list give {} and not null; of two members with the same
    // name the later wins.
    Json::Value v(Json::objectValue);
    for (const auto& [name, value] : members) {
        v[name] = value;
    }
    return v;
}

}  // namespace tvl::test
