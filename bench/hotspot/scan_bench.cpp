// The main window scans once a second for hours: time per scan over a radio file of 30 networks,
// and the process's resident memory before and after 100,000 scans (it must stay flat).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/hotspot/street.h"
#include "client/hotspot/scan.h"
#include "platform/wlan/radio_file.h"

namespace {

namespace wlan = tvl::platform::wlan;

long RssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct RadioDir {
    RadioDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "tvl-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        file = dir / "radio.json";
        if (!wlan::WriteRadioFile(file, tvl::bench::Street()))
            std::abort();
    }
    ~RadioDir() { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, file;
};

void BM_ScanNetworks(benchmark::State& state) {
    RadioDir radio;
    auto backend = wlan::CreateBackend("sim:" + radio.file.string());
    tvl::hotspot::WlanContext ctx(*backend);
    // One scan first, as the window does at its first timer tick.
    {
        std::string table, row;
        bool connected = false;
        tvl::hotspot::ScanNetworks(ctx, table, row, connected);
        if (!connected || ctx.listedNetworks.empty()) {
            state.SkipWithError("the street was not scanned as expected");
            return;
        }
    }
    const long before = RssKb();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Fresh outputs each time, as the window's timer handler has them.
        std::string table, row;
        bool connected = false;
        tvl::hotspot::ScanNetworks(ctx, table, row, connected);
        bytes += table.size();
        benchmark::DoNotOptimize(connected);
    }
    const long after = RssKb();
    state.counters["rss_before_kB"] = static_cast<double>(before);
    state.counters["rss_after_kB"] = static_cast<double>(after);
    state.counters["listed"] = static_cast<double>(ctx.listedNetworks.size());
    state.counters["table_bytes"] = static_cast<double>(bytes / state.iterations());
}
BENCHMARK(BM_ScanNetworks)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// What every scan would cost if it read and parsed the file instead of checking its stamp.
void BM_ReadAndParseRadioFile(benchmark::State& state) {
    RadioDir radio;
    for (auto _ : state) {
        auto env = wlan::ReadRadioFile(radio.file);
        benchmark::DoNotOptimize(env);
    }
}
BENCHMARK(BM_ReadAndParseRadioFile)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
