// SPDX-License-Identifier: MIT
// What a watch costs to digest one search's end: the same devices as last
// time, or all of them new (a flood of random names), at 1,000 and 65,536
// devices. The cost must grow with the devices, not with their square.
#include "testbytes.h"
#include "watchcycle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace lumivex {
namespace {

using namespace std::chrono_literals;

// `devices` distinct devices whose names start with `prefix`.
DeviceTable searchOf(std::size_t devices, const std::string& prefix) {
    DeviceTable table;
    for (std::uint32_t n = 0; table.count() < devices; ++n) {
        const Ipv4Address address{
            10, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        table.addReply(testing::bufferWith(encodeDeviceReply(prefix + std::to_string(n), address)), {});
    }
    return table;
}

// One search's end, the watch knowing the devices of `before` (answering).
void digest(benchmark::State& state, bool allNew) {
    const auto devices = static_cast<std::size_t>(state.range(0));
    const DeviceTable before = searchOf(devices, "AP-");
    const DeviceTable after = allNew ? searchOf(devices, "Flood-") : searchOf(devices, "AP-");
    Millis now{0};
    for (auto _ : state) {
        state.PauseTiming();
        WatchCycle cycle({.lostAfter = 1, .forgetAfter = std::nullopt});
        cycle.searchStarted({now, {}});
        cycle.searchEnded({now + 2s, {}}, before, {});
        cycle.searchStarted({now + 5s, {}});
        state.ResumeTiming();
        benchmark::DoNotOptimize(cycle.searchEnded({now + 7s, {}}, after, {}));
        now += 10s;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * devices));
}

void BM_WatchSameDevices(benchmark::State& state) {
    digest(state, false);
}
BENCHMARK(BM_WatchSameDevices)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

// Every device new, and every known one lost by the same search.
void BM_WatchAllNew(benchmark::State& state) {
    digest(state, true);
}
BENCHMARK(BM_WatchAllNew)->Arg(1000)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumivex

BENCHMARK_MAIN();
