// Sequential HTTP over loopback, ours against curl doing the same work in the same run: a
// private nginx serves a 1 KB and a 10 MB file; each side runs as a child process (so both pay
// their start-up) that fetches the file COUNT times over one kept-alive connection. Reports
// the median wall and CPU time (user + system, from wait4) of each side and the ratios.
//
//   tvl_http_bench [ROUNDS]                  the comparison (default 5 rounds)
//   tvl_http_bench fetch URL COUNT SIZE      one side of it: our client (exit 0 when every
//                                            answer was 200 with SIZE body bytes)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/service/http/http_client.h"
#include "tests/http/local_nginx.h"

extern char** environ;

namespace {

using tvl::test::LocalNginx;

int Fetch(const std::string& url, long count, std::size_t size) {
    tvl::service::CHttpClient client;
    tvl::service::HttpRequestOptions options;
    options.maxBodyBytes = std::max(options.maxBodyBytes, size);  // the 10 MB case
    for (long i = 0; i < count; ++i) {
        if (!client.request(url, options) || client.statusCode() != 200 ||
            client.responseBody().size() != size) {
            std::fprintf(stderr, "request %ld failed: status %d\n", i, client.statusCode());
            return 1;
        }
    }
    return 0;
}

struct Sample {
    double wallMs;
    double cpuMs;
};

// Runs argv to its end; false when it could not start or did not exit 0.
bool Measure(const std::vector<std::string>& args, Sample& out) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    const auto end = std::chrono::steady_clock::now();
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    out.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    out.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string SelfPath() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return path;
}

struct Workload {
    const char* name;
    const char* file;
    std::size_t size;
    long count;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "fetch") {
        return Fetch(argv[2], std::atol(argv[3]), std::strtoul(argv[4], nullptr, 10));
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* curlEnv = std::getenv("TVL_CURL");
    const std::string curl = curlEnv && *curlEnv ? curlEnv : "/usr/bin/curl";

    const Workload workloads[] = {
        {"2000 GETs of 1 KB, kept alive", "small.bin", 1024, 2000},
        {"20 GETs of 10 MB, kept alive", "large.bin", 10 << 20, 20},
    };
    std::map<std::string, std::string> files;
    for (const auto& w : workloads)
        files[w.file] = std::string(w.size, 'x');
    auto nginx = LocalNginx::Start(files, "");
    if (!nginx) {
        std::fprintf(stderr, "nginx did not start (is it installed?)\n");
        return 2;
    }

    std::printf("%-32s %10s %10s %10s %10s %8s %8s\n", "workload", "ours wall", "curl wall",
                "ours cpu", "curl cpu", "wall x", "cpu x");
    const std::string self = SelfPath();
    for (const auto& w : workloads) {
        const std::string url = nginx->url(std::string("/") + w.file);
        // curl fetches the same URL COUNT times in one run, reusing its connection.
        const std::string config = nginx->folder() + "/curl-" + w.file + ".conf";
        {
            std::ofstream out(config);
            for (long i = 0; i < w.count; ++i)
                out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
        }
        std::vector<double> oursWall, oursCpu, curlWall, curlCpu;
        for (int r = 0; r < rounds; ++r) {
            Sample ours{}, theirs{};
            if (!Measure({self, "fetch", url, std::to_string(w.count), std::to_string(w.size)},
                         ours) ||
                !Measure({curl, "-s", "-S", "--fail", "-K", config}, theirs)) {
                std::fprintf(stderr, "%s: a run failed\n", w.name);
                return 1;
            }
            oursWall.push_back(ours.wallMs);
            oursCpu.push_back(ours.cpuMs);
            curlWall.push_back(theirs.wallMs);
            curlCpu.push_back(theirs.cpuMs);
        }
        const double ow = Median(oursWall), cw = Median(curlWall);
        const double oc = Median(oursCpu), cc = Median(curlCpu);
        std::printf("%-32s %8.1fms %8.1fms %8.1fms %8.1fms %8.2f %8.2f\n", w.name, ow, cw, oc, cc,
                    ow / cw, oc / cc);
    }
    std::printf("(medians of %d rounds; x = ours / curl, below 1 is faster than curl)\n", rounds);
    return 0;
}
