// SPDX-License-Identifier: MIT
// What keeping the exporter's state costs per search, at a site's size and
// at the watch's limit: the write after a search that every device answers
// (the usual search: only the latest answer's time changes), the write after
// one that changes every row (all of them missing it, say), and the load at
// start. The file is on the temporary directory's file system.
#include "searchfixture.h"
#include "statestore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdlib.h>

namespace {

class Directory {
public:
    Directory() {
        std::string name = (std::filesystem::temp_directory_path() / "state-bench-XXXXXX").string();
        path_ = ::mkdtemp(name.data());
    }
    ~Directory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<lumivex::test::FakeDevice> siteOf(std::int64_t count) {
    std::vector<lumivex::test::FakeDevice> devices;
    for (std::int64_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Sim-AP-%05lld", static_cast<long long>(i + 1));
        devices.push_back({name, {172, 16, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i & 255)}});
    }
    return devices;
}

// A search that every device answers, then its write.
void BM_StateWriteAllAnswering(benchmark::State& state) {
    const auto devices = siteOf(state.range(0));
    lumivex::WatchCycle cycle({.period = std::chrono::seconds(5)});
    const Directory directory;
    lumivex::StateStore store(directory.path(), lumivex::test::fakeInterfaces());
    // Two searches: the devices are members of the site (confirmed), as at every search after.
    lumivex::test::fakeSearch(cycle, devices, 0);
    lumivex::test::fakeSearch(cycle, devices, 5);
    store.save(cycle.devices());
    int at = 10;
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lumivex::test::fakeSearch(cycle, devices, at);
        at += 5;
        state.ResumeTiming();
        rows += store.save(cycle.devices());
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StateWriteAllAnswering)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

// Every row changed since the last write.
void BM_StateWriteAllChanged(benchmark::State& state) {
    const auto devices = siteOf(state.range(0));
    lumivex::WatchCycle cycle({.period = std::chrono::seconds(5)});
    lumivex::test::fakeSearch(cycle, devices, 0);
    std::vector<lumivex::KnownDevice> known = cycle.devices();
    const Directory directory;
    lumivex::StateStore store(directory.path(), lumivex::test::fakeInterfaces());
    store.save(known);
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (lumivex::KnownDevice& entry : known) {
            ++entry.missed;
        }
        state.ResumeTiming();
        rows += store.save(known);
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StateWriteAllChanged)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

// The start: the file opened, checked and every device read back.
void BM_StateLoad(benchmark::State& state) {
    const auto devices = siteOf(state.range(0));
    lumivex::WatchCycle cycle({.period = std::chrono::seconds(5)});
    lumivex::test::fakeSearch(cycle, devices, 0);
    const Directory directory;
    lumivex::StateStore(directory.path(), lumivex::test::fakeInterfaces()).save(cycle.devices());
    for (auto _ : state) {
        lumivex::StateStore store(directory.path(), lumivex::test::fakeInterfaces());
        benchmark::DoNotOptimize(store.takeDevices());
    }
}
BENCHMARK(BM_StateLoad)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
