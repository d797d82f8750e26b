// SPDX-License-Identifier: MIT
// The exporter's work per search and per scrape as the site grows to 65,536
// devices: the watch's pairing with the snapshot built after it, and a
// scrape's families and text. Both should grow linearly (Complexity: oN).
#include "metricsnapshot.h"
#include "searchfixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

std::vector<lumivex::test::FakeDevice> siteOf(std::int64_t count, bool randomNames) {
    std::vector<lumivex::test::FakeDevice> devices;
    devices.reserve(static_cast<std::size_t>(count));
    std::mt19937 random(65536);
    for (std::int64_t i = 0; i < count; ++i) {
        std::string name;
        if (randomNames) {
            name.resize(8 + random() % 40);
            for (char& c : name) {
                c = static_cast<char>(random() % 256);
            }
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "Sim-AP-%05lld", static_cast<long long>(i + 1));
            name = text;
        }
        devices.push_back({name, {172, 16, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i & 255)}});
    }
    return devices;
}

// One search of a site whose devices are all known already, then its snapshot.
void searchAndSnapshot(benchmark::State& state, bool randomNames) {
    const auto devices = siteOf(state.range(0), randomNames);
    lumivex::WatchCycle cycle({.period = std::chrono::seconds(5)});
    lumivex::test::fakeSearch(cycle, devices, 0);
    int at = 5;
    for (auto _ : state) {
        lumivex::test::fakeSearch(cycle, devices, at);
        benchmark::DoNotOptimize(lumivex::buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5)));
        at += 5;
    }
    state.SetComplexityN(state.range(0));
}
void BM_ExporterSearch(benchmark::State& state) {
    searchAndSnapshot(state, false);
}
BENCHMARK(BM_ExporterSearch)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The same with a flood of random names (bytes 0 to 255, 8 to 47 of them).
void BM_ExporterSearchRandomNames(benchmark::State& state) {
    searchAndSnapshot(state, true);
}
BENCHMARK(BM_ExporterSearchRandomNames)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// What a scrape does with the snapshot: its families and their text.
void BM_ExporterScrape(benchmark::State& state) {
    const auto devices = siteOf(state.range(0), false);
    lumivex::WatchCycle cycle;
    lumivex::test::fakeSearch(cycle, devices, 0);
    const lumivex::MetricSnapshot snapshot = lumivex::buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5));
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumivex::renderSnapshot(snapshot));
    }
    state.SetComplexityN(state.range(0));
    state.counters["series"] = static_cast<double>(4 * state.range(0) + 12);
}
BENCHMARK(BM_ExporterScrape)
    ->RangeMultiplier(4)
    ->Range(1024, 65536)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
