// SPDX-License-Identifier: MIT
#include "watchstep.h"

#include "interfacelisting.h"

namespace lumivex {

WatchStep runWatchStep(WatchCycle& watch, UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                       const AroundSearch& around, const WatchClock& clock) {
    WatchStep step;
    const auto search = [&] {
        watch.searchStarted(clock());
        const MonotonicClock steady = [&clock] { return clock().steady; };
        SearchOutcome outcome = searchOnce(endpoint, table, listener, steady, watch.settings().requests);
        step.droppedDatagrams = outcome.droppedDatagrams;
        if (outcome.failure) {
            watch.searchFailed(clock(), outcome.failure->what(), outcome.droppedDatagrams);
            step.failure = std::move(outcome.failure);
            return;
        }
        step.reports = watch.searchEnded(clock(), table, listNetworkInterfaces(), outcome.droppedDatagrams);
    };
    if (around) {
        around(search);
    } else {
        search();
    }
    return step;
}

}  // namespace lumivex
