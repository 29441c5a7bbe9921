// DeleteFolderTree against `rm -rf` on identical fresh copies of a tree of 20,000 small files in
// 200 folders, alternating. Prints the median wall times and the ratio ours / rm.
//
// usage: uninstaller_delete_bench [RUNS] [WORK_DIR]   (default 7 runs, a folder in /tmp)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "uninstaller/delete_tree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    std::string tmpl = (base / "tvl-delete-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path work = tmpl;
    fs::path source = work / "source";
    for (int d = 0; d < 200; ++d) {
        fs::path folder = source / ("d" + std::to_string(d / 20)) / ("sub" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 100; ++f) {
            std::ofstream(folder / ("f" + std::to_string(f) + ".dat")) << "content " << d << f;
        }
    }
    std::vector<double> ours;
    std::vector<double> rm;
    for (int i = 0; i < runs; ++i) {
        fs::path a = work / "a";
        fs::path b = work / "b";
        if (Shell("cp -a " + Quote(source) + " " + Quote(a) + " && cp -a " + Quote(source) + " " +
                  Quote(b) + " && sync") != 0) {
            return 1;
        }
        // Alternate who goes first, so neither always meets the warmer cache.
        auto timeOurs = [&] {
            tvl::uninstaller::DeleteReport report;
            auto t0 = Clock::now();
            bool ok = tvl::uninstaller::DeleteFolderTree(a, report);
            ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            return ok;
        };
        auto timeRm = [&] {
            auto t0 = Clock::now();
            int code = Shell("rm -rf " + Quote(b));
            rm.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            return code == 0;
        };
        bool ok = i % 2 == 0 ? (timeOurs() && timeRm()) : (timeRm() && timeOurs());
        if (!ok || fs::exists(a) || fs::exists(b)) {
            std::fprintf(stderr, "a deletion failed\n");
            return 1;
        }
    }
    fs::remove_all(work);
    double o = Median(ours);
    double r = Median(rm);
    std::printf("20000 files in 200 folders, %d runs each\n", runs);
    std::printf("DeleteFolderTree median %.1f ms\n", o);
    std::printf("rm -rf           median %.1f ms\n", r);
    std::printf("wall ratio ours/rm %.2f (goal <= 1.2)\n", o / r);
    return 0;
}
