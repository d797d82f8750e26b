// SPDX-License-Identifier: MIT
// The exporter's work per search and per scrape as the site grows to 65,536
// devices: the watch's pairing with the snapshot built after it, and a
// scrape's families and text. Both should grow linearly (Complexity: oN).
// And a scrape after a flood of random names, with and without forgetting
// the devices heard only during it.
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

// A flood of random names, 50,000 new ones a search for six searches, beside
// a site of 20 devices, then the first search without it: the scrape after
// that search, and what it holds. Arg 0: every device kept until forget-after
// (as the exporter was); arg 1: those heard only during the flood forgotten
// once they miss a search (as it is).
void BM_ExporterScrapeAfterFlood(benchmark::State& state) {
    const bool forgetUnconfirmed = state.range(0) == 1;
    const auto site = siteOf(20, false);
    lumivex::WatchCycle cycle({.period = std::chrono::seconds(5),
                               .forgetAfter = std::chrono::hours(24),
                               .forgetUnconfirmed = forgetUnconfirmed});
    int at = 0;
    for (; at < 10; at += 5) {
        lumivex::test::fakeSearch(cycle, site, at);
    }
    std::mt19937 random(30);
    for (int search = 0; search < 6; ++search, at += 5) {
        std::vector<lumivex::test::FakeDevice> flood = site;
        for (int n = 0; n < 50000; ++n) {
            std::string name(8 + random() % 40, '\0');
            for (char& c : name) {
                c = static_cast<char>(random() % 256);
            }
            flood.push_back({name,
                             {10,
                              static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random()),
                              static_cast<std::uint8_t>(random())}});
        }
        lumivex::test::fakeSearch(cycle, flood, at);
    }
    lumivex::test::fakeSearch(cycle, site, at);
    const lumivex::MetricSnapshot snapshot = lumivex::buildSnapshot(cycle, "1.3.0", std::chrono::seconds(5));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = lumivex::renderSnapshot(snapshot);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["devices"] = static_cast<double>(cycle.devices().size());
    state.counters["scrape_bytes"] = static_cast<double>(bytes);
    state.counters["forgotten"] = static_cast<double>(cycle.status().forgotten.unconfirmed);
}
BENCHMARK(BM_ExporterScrapeAfterFlood)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
