// The updater's two heavy jobs against the tools a user would otherwise run, alternating in one
// run with a warm cache:
//   md5:      the selection's digests (UpperMd5Below) of 300 files, 200 MB in /dev/shm, against
//             one md5sum over the same files; ratio = md5sum time / ours (throughput, >= 0.95).
//   download: UpdateRun::DownloadFile of 50 MB from a private nginx to /dev/shm (streamed, MD5
//             checked), each in a fresh process, against curl -o; ratio = ours / curl (wall,
//             <= 1.1), and against curl -o followed by md5sum (the same work). Peak RSS of both,
//             and ours for 5 MB as well (flat: no body in memory).
// Usage: tvl_updater_bench [ROUNDS]   (internal: --download URL DEST MD5)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/md5.h"
#include "tests/http/local_nginx.h"
#include "updater/confined_io.h"
#include "updater/update_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Child {
    double wallMs = 0;
    long maxRssKb = 0;
    bool ok = false;
};

// With `rssFile`, the program runs under GNU time, whose own small process forks it: the peak
// RSS then is the program's alone (a child spawned from this large process would inherit ours).
Child Run(std::vector<std::string> args, const std::string& rssFile = {}) {
    if (!rssFile.empty()) {
        args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", rssFile});
    }
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    Child c;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return c;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    c.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!rssFile.empty()) {
        if (FILE* f = std::fopen(rssFile.c_str(), "r")) {
            if (std::fscanf(f, "%ld", &c.maxRssKb) != 1) {
                c.maxRssKb = 0;
            }
            std::fclose(f);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

std::string Upper(std::string s) {
    for (char& ch : s) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return s;
}

int DownloadMode(const char* url, const char* dest, const char* md5) {
    using namespace tvl::updater;
    UpdateConfig config;
    config.places = {fs::path(dest).parent_path(), fs::path(dest).parent_path()};
    UpdateRun run(config, {});
    tvl::platform::UniqueFd dir = OpenFolder(fs::path(dest).parent_path());
    return run.DownloadFile(dir.get(), fs::path(dest).filename(), "big.bin", "", Upper(md5), url)
               ? 0
               : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--download") == 0) {
        return DownloadMode(argv[2], argv[3], argv[4]);
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    char tmpl[] = "/dev/shm/tvl-upd-bench-XXXXXX";
    const fs::path work = mkdtemp(tmpl);

    // 300 files, 200 MB in all, sizes spread around their mean.
    std::mt19937_64 rnd(7);
    const fs::path files = work / "files";
    fs::create_directories(files);
    std::vector<std::string> names;
    std::size_t total = 0;
    const std::size_t target = 200u << 20;
    for (int i = 0; i < 300; ++i) {
        const std::size_t left = target - total;
        const std::size_t size =
            i == 299 ? left : std::min(left, static_cast<std::size_t>(rnd() % (1 << 21)) + 1024);
        std::string data(size, '\0');
        for (std::size_t k = 0; k + 8 <= size; k += 8) {
            const std::uint64_t v = rnd();
            std::memcpy(&data[k], &v, 8);
        }
        names.push_back("f" + std::to_string(i) + ".bin");
        FILE* f = std::fopen((files / names.back()).c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        total += size;
    }
    std::vector<std::string> md5sum{"/usr/bin/md5sum"};
    for (const auto& n : names) {
        md5sum.push_back((files / n).string());
    }
    tvl::platform::UniqueFd dir = tvl::updater::OpenFolder(files);
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds + 1; ++r) {
        const auto start = Clock::now();
        for (const auto& n : names) {
            if (!tvl::updater::UpperMd5Below(dir.get(), n)) {
                std::fprintf(stderr, "digest failed\n");
                return 1;
            }
        }
        const double mine = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const Child peer = Run(md5sum);
        if (r > 0) {  // the first round warms the cache
            ours.push_back(mine);
            theirs.push_back(peer.wallMs);
        }
    }
    const double om = Median(ours), tm = Median(theirs);
    std::printf(
        "md5 of 300 files, %zu MB: ours %.0f ms (%.0f MB/s), md5sum %.0f ms (%.0f MB/s), "
        "throughput ratio ours/md5sum %.3f\n",
        total >> 20, om, total / 1048576.0 / (om / 1000), tm, total / 1048576.0 / (tm / 1000),
        tm / om);
    fs::remove_all(files);

    // Downloads from a private nginx.
    std::string big(50u << 20, '\0');
    for (std::size_t k = 0; k + 8 <= big.size(); k += 8) {
        const std::uint64_t v = rnd();
        std::memcpy(&big[k], &v, 8);
    }
    const std::string bigMd5 = tvl::platform::Md5Hex(big);
    const std::string smallMd5 = tvl::platform::Md5Hex(big.substr(0, 5u << 20));
    auto nginx = tvl::test::LocalNginx::Start(
        {{"big.bin", big}, {"small.bin", big.substr(0, 5u << 20)}}, "");
    std::string().swap(big);
    if (!nginx) {
        std::printf("download: nginx missing, skipped\n");
        fs::remove_all(work);
        return 0;
    }
    const std::string dest = (work / "big.bin").string();
    std::vector<double> oursDl, curlDl, curlMd5Dl;
    long oursRss = 0, curlRss = 0, oursSmallRss = 0;
    for (int r = 0; r < rounds + 1; ++r) {
        const std::string rss = (work / "rss").string();
        const Child mine = Run({self, "--download", nginx->url("/big.bin"), dest, bigMd5}, rss);
        fs::remove(dest);
        const Child peer =
            Run({"/usr/bin/curl", "-s", "-S", "--fail", "-o", dest, nginx->url("/big.bin")}, rss);
        const Child sum = Run({"/usr/bin/md5sum", dest});
        fs::remove(dest);
        const Child small =
            Run({self, "--download", nginx->url("/small.bin"), dest, smallMd5}, rss);
        fs::remove(dest);
        if (!mine.ok || !peer.ok || !small.ok) {
            std::fprintf(stderr, "download failed (ours %d, curl %d, small %d)\n", mine.ok, peer.ok,
                         small.ok);
            return 1;
        }
        if (r > 0) {
            oursDl.push_back(mine.wallMs);
            curlDl.push_back(peer.wallMs);
            curlMd5Dl.push_back(peer.wallMs + sum.wallMs);
            oursRss = std::max(oursRss, mine.maxRssKb);
            curlRss = std::max(curlRss, peer.maxRssKb);
            oursSmallRss = std::max(oursSmallRss, small.maxRssKb);
        }
    }
    const double od = Median(oursDl), cd = Median(curlDl), cm = Median(curlMd5Dl);
    std::printf(
        "download 50 MB (MD5 checked): ours %.0f ms, curl -o %.0f ms (then md5sum: %.0f "
        "ms); wall ratio ours/curl %.3f, ours/(curl + md5sum) %.3f; peak RSS ours %ld KB "
        "(5 MB: %ld KB), curl %ld KB\n",
        od, cd, cm, od / cd, od / cm, oursRss, oursSmallRss, curlRss);
    std::printf("(medians of %d rounds after one warm-up)\n", rounds);
    fs::remove_all(work);
    return 0;
}
