// SPDX-License-Identifier: MIT
// One search of a watch on a blocking driver: what the command-line tool's
// watch and the exporter do each period, in one place. The window drives
// its watch from the event loop instead (ui/searchsession).
#pragma once

#include "blockingdriver.h"
#include "clocks.h"
#include "watchcycle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lumivex {

// What one search of a watch brought.
struct WatchStep {
    // What the watch told of the search: found and changed devices in the
    // search's order, then lost ones. None when the search failed.
    std::vector<WatchReport> reports;
    std::optional<SocketError> failure;  // why the search failed; none when it finished
    std::uint64_t droppedDatagrams = 0;  // by the system at the socket during this search
};

// Runs `search`, the blocking part of a step, inside what its driver needs
// around it: e.g. the stop signals let in while nothing is half written.
using AroundSearch = std::function<void(const std::function<void()>& search)>;

// Reads the time on both clocks (watchTimeNow); tests pass their own.
using WatchClock = std::function<WatchTime()>;

// One search through the endpoint, start to end: the watch hears that it
// starts, the listener hears it as any search, and the watch hears how it
// ended, with the interfaces as they are then and what the system dropped.
// The table holds the search's devices afterwards. A listener's exception
// leaves as it is.
WatchStep runWatchStep(WatchCycle& watch, UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                       const AroundSearch& around = {}, const WatchClock& clock = watchTimeNow);

// The same, each report handed to `tell` as the watch makes it (dated by the
// watch's status().lastEnd) rather than gathered in WatchStep::reports: a
// driver that keeps only some of a flood's tens of thousands copies no more.
WatchStep runWatchStepTelling(WatchCycle& watch, UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                              const WatchReportSink& tell, const AroundSearch& around = {},
                              const WatchClock& clock = watchTimeNow);

}  // namespace lumivex
