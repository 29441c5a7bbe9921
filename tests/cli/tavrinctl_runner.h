// Runs the tavrinctl binary as a black box: a child process with its own environment, standard
// input from a text, standard output and error captured, and a real-time bound after which it is
// killed (a hang is a test failure, not a stuck test run).
//
// Not thread safe; one runner per test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tvl::test {

struct ProgramResult {
    int status = -1;      // exit status; -1 when it did not exit normally
    int signal = 0;       // the signal that ended it, if any
    bool killed = false;  // it outlived the bound and was killed
    std::string out;
    std::string err;
    std::chrono::milliseconds took{0};
};

class ProgramRunner {
public:
    explicit ProgramRunner(std::filesystem::path program) : program_(std::move(program)) {}

    // Variables for the child on top of this process's environment (empty value: removed).
    void setEnv(const std::string& name, const std::string& value) { env_[name] = value; }

    // Runs to the end (or to `bound`, then SIGKILL).
    ProgramResult run(const std::vector<std::string>& args, const std::string& input = {},
                      std::chrono::milliseconds bound = std::chrono::seconds(150)) const;

    // Starts without waiting; `wait` collects it. For signals sent while it runs.
    pid_t start(const std::vector<std::string>& args);
    ProgramResult wait(std::chrono::milliseconds bound = std::chrono::seconds(150));
    // Waits until the running child's standard output contains `text` (real time, at most
    // `bound`); what was read is kept for wait().
    bool waitForOutput(const std::string& text, std::chrono::milliseconds bound);

private:
    struct Running {
        pid_t pid = -1;
        int out = -1;
        int err = -1;
        std::string outText;
        std::string errText;
        std::chrono::steady_clock::time_point started;
    };
    Running spawn(const std::vector<std::string>& args, const std::string& input) const;
    // Reads what is there (waiting at most `ms`); false when both pipes are closed.
    static bool pump(Running& r, int ms);
    static ProgramResult finish(Running& r, std::chrono::milliseconds bound);

    std::filesystem::path program_;
    std::map<std::string, std::string> env_;
    std::optional<Running> running_;
};

}  // namespace tvl::test
