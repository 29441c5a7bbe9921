// The hotspot scan over the `nm` back end: NetworkManager played by the python-dbusmock mock on a
// private system bus, 30 access points (the street of street.h: one connected, two with saved
// profiles). Measures ScanNetworks per call and the process's resident memory over 100,000
// calls, beside the same scans over an equal sim radio file and beside what a user would run
// instead, `nmcli -t -f SSID,SIGNAL,IN-USE device wifi list --rescan no` on the same mock.
// Prints medians over the rounds and the ratios.
//
//   tvl_hotspot_nm_bench [ROUNDS] [NMCLI]     (defaults: 5 rounds, nmcli from PATH)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

#include "bench/hotspot/street.h"
#include "client/hotspot/scan.h"
#include "platform/wlan/backends.h"
#include "platform/wlan/radio_file.h"
#include "tests/wlan/nm_mock.h"

extern char** environ;

namespace {

namespace wlan = tvl::platform::wlan;
using tvl::platform::testing::NmMock;
using SteadyClock = std::chrono::steady_clock;

constexpr int kCalls = 100'000;
constexpr int kNmcliRuns = 100;

long RssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double CpuMs(const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Round {
    double wallUs = 0, cpuUs = 0;  // per call
    long rssBefore = 0, rssAfter = 0;
};

// kCalls scans as the main window's timer makes them: fresh outputs each time.
Round Scans(tvl::hotspot::WlanContext& ctx) {
    Round r;
    r.rssBefore = RssKb();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = SteadyClock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < kCalls; ++i) {
        std::string table, row;
        bool connected = false;
        tvl::hotspot::ScanNetworks(ctx, table, row, connected);
        bytes += table.size() + connected;
    }
    const auto wall = SteadyClock::now() - start;
    getrusage(RUSAGE_SELF, &after);
    r.rssAfter = RssKb();
    r.wallUs = std::chrono::duration<double, std::micro>(wall).count() / kCalls;
    r.cpuUs = (CpuMs(after) - CpuMs(before)) * 1e3 / kCalls;
    if (bytes == 0)
        std::abort();
    return r;
}

// One nmcli run: wall and CPU (user + system of the child) in ms; false when it failed.
bool Nmcli(const std::string& nmcli, double& wallMs, double& cpuMs) {
    std::vector<std::string> args = {
        nmcli, "-t", "-f", "SSID,SIGNAL,IN-USE", "device", "wifi", "list", "--rescan", "no"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = SteadyClock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, nmcli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    wallMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    cpuMs = CpuMs(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string nmcli = argc > 2 ? argv[2] : "nmcli";

    NmMock mock;
    if (!mock.ok()) {
        std::fprintf(stderr, "mock: %s\n", mock.error().c_str());
        return 1;
    }
    const wlan::RadioEnvironment street = tvl::bench::Street();
    const std::string device = mock.addWirelessDevice("wlan0", "iwlwifi", "AA:BB:CC:00:11:22");
    int aps = 0;
    for (const wlan::RadioNetwork& r : street.networks) {
        if (r.flags & wlan::kNetworkHasProfile) {
            mock.addSavedProfile(r.ssid, r.ssid);
            continue;  // the profile-less record of the same network follows
        }
        const std::string ap = mock.addNetwork(device, "ap" + std::to_string(aps++), r.ssid,
                                               static_cast<std::uint8_t>(r.quality));
        if (r.flags & wlan::kNetworkConnected)
            mock.connectDevice(device, ap);
    }

    // The same street in a radio file, for the sim side.
    std::string dir = (std::filesystem::temp_directory_path() / "tvl-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    const std::filesystem::path radio = std::filesystem::path(dir) / "radio.json";
    if (!wlan::WriteRadioFile(radio, street))
        return 1;

    auto nm = wlan::CreateNmBackend();
    auto sim = wlan::CreateBackend("sim:" + radio.string());
    tvl::hotspot::WlanContext overNm(*nm), overSim(*sim);
    // Both back ends must give the same rows before anything is timed.
    std::string nmTable, nmRow, simTable, simRow;
    bool nmConnected = false, simConnected = false;
    const bool same = tvl::platform::testing::Eventually([&] {
        tvl::hotspot::ScanNetworks(overNm, nmTable, nmRow, nmConnected);
        tvl::hotspot::ScanNetworks(overSim, simTable, simRow, simConnected);
        return nmTable == simTable && nmRow == simRow && nmConnected && simConnected;
    });
    if (!same) {
        std::fprintf(stderr, "the nm and sim scans differ:\n%s\n%s\n", nmTable.c_str(),
                     simTable.c_str());
        return 1;
    }
    std::printf("%d access points (%zu records, %zu rows listed, connected row), %d rounds\n", aps,
                street.networks.size(), overNm.listedNetworks.size(), rounds);

    std::vector<double> nmWall, nmCpu, simWall, simCpu, cliWall, cliCpu;
    long rssFirst = 0, rssLast = 0, rssMaxGrowth = 0;
    for (int round = 0; round < rounds; ++round) {
        const Round a = Scans(overNm);
        const Round b = Scans(overSim);
        nmWall.push_back(a.wallUs);
        nmCpu.push_back(a.cpuUs);
        simWall.push_back(b.wallUs);
        simCpu.push_back(b.cpuUs);
        if (round == 0)
            rssFirst = a.rssBefore;
        rssLast = a.rssAfter;
        rssMaxGrowth = std::max(rssMaxGrowth, a.rssAfter - a.rssBefore);
        for (int i = 0; i < kNmcliRuns / rounds; ++i) {
            double w = 0, c = 0;
            if (!Nmcli(nmcli, w, c)) {
                std::fprintf(stderr, "nmcli failed (%s)\n", nmcli.c_str());
                return 1;
            }
            cliWall.push_back(w * 1e3);
            cliCpu.push_back(c * 1e3);
        }
    }
    std::filesystem::remove_all(dir);

    const double nmW = Median(nmWall), nmC = Median(nmCpu);
    const double simW = Median(simWall), simC = Median(simCpu);
    const double cliW = Median(cliWall), cliC = Median(cliCpu);
    std::printf("%-44s %12s %12s\n", "per call (median)", "wall us", "CPU us");
    std::printf("%-44s %12.2f %12.2f\n", "ScanNetworks over nm (libnm cache)", nmW, nmC);
    std::printf("%-44s %12.2f %12.2f\n", "ScanNetworks over sim (radio file)", simW, simC);
    std::printf("%-44s %12.0f %12.0f\n", "nmcli ... device wifi list --rescan no", cliW, cliC);
    std::printf("ratio nm / nmcli: wall %.5f, CPU %.5f (nmcli %.0fx slower)\n", nmW / cliW,
                nmC / cliC, cliW / nmW);
    std::printf("ratio nm / sim:   wall %.2f, CPU %.2f\n", nmW / simW, nmC / simC);
    std::printf("RSS over %d x %d nm scans: %ld kB -> %ld kB (largest growth in a round %ld kB)\n",
                rounds, kCalls, rssFirst, rssLast, rssMaxGrowth);
    return 0;
}
