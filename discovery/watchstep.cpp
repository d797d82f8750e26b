// SPDX-License-Identifier: MIT
#include "watchstep.h"

#include "interfacelisting.h"

namespace lumivex {

namespace {

// The step, its reports gathered in the step or, with a sink, told to it.
WatchStep runStep(WatchCycle& watch, UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                  const WatchReportSink* tell, const AroundSearch& around, const WatchClock& clock) {
    // If `around` never calls the search, the step comes back with no reports, no failure and zero
    // drops.
    WatchStep step;
    // Captures by reference so the search can run inside `around` and still fill `step`.
    const auto search = [&] {
        watch.searchStarted(clock());
        // searchOnce sees only the steady part of each clock reading.
        const MonotonicClock steady = [&clock] { return clock().steady; };
        SearchOutcome outcome = searchOnce(endpoint, table, listener, steady, watch.settings().requests);
        // Drops are recorded even when the search fails.
        step.droppedDatagrams = outcome.droppedDatagrams;
        // On failure the watch hears searchFailed instead of searchEnded, and the reports stay
        // empty.
        if (outcome.failure) {
            watch.searchFailed(clock(), outcome.failure->what(), outcome.droppedDatagrams);
            step.failure = std::move(outcome.failure);
            return;
        }
        const WatchTime end = clock();
        // Interfaces are listed after the search ends, so the pairing sees them as they are then.
        AnswerPairing pairing(watch, table, listNetworkInterfaces());
        // With a sink, each report goes to `tell` and step.reports stays empty.
        if (tell != nullptr) {
            watch.searchEnded(end, std::move(pairing), outcome.droppedDatagrams, *tell);
        } else {
            step.reports = watch.searchEnded(end, std::move(pairing), outcome.droppedDatagrams);
        }
    };
    // An empty `around` runs the search directly.
    if (around) {
        around(search);
    } else {
        search();
    }
    return step;
}

}  // namespace

WatchStep runWatchStep(WatchCycle& watch, UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                       const AroundSearch& around, const WatchClock& clock) {
    return runStep(watch, endpoint, table, listener, nullptr, around, clock);
}

WatchStep runWatchStepTelling(WatchCycle& watch, UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                              const WatchReportSink& tell, const AroundSearch& around, const WatchClock& clock) {
    return runStep(watch, endpoint, table, listener, &tell, around, clock);
}

}  // namespace lumivex
