// SPDX-License-Identifier: MIT
// The blocking driver of a discovery run, for the command-line tool, the
// exporter and tests: it waits on the endpoint with poll() and a monotonic
// clock.
#pragma once

#include "endpointfeed.h"
#include "searchlistener.h"

#include <cstdint>
#include <optional>

namespace lumivex {

// How one search ended.
struct SearchOutcome {
    // The datagrams the system dropped at the socket during this search.
    std::uint64_t droppedDatagrams = 0;
    // Why the endpoint failed; none when the search finished.
    std::optional<SocketError> failure;
};

// One whole search on the endpoint: fills the table and tells the listener.
// A socket error ends the run (the listener hears of it, with the devices
// stored so far) and is handed back in the outcome; what the listener
// throws leaves as it is.
SearchOutcome searchOnce(UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                         const MonotonicClock& clock = steadyNow, int requestCount = DefaultRequestCount);

// The same, for callers that take a failed search as an error: leaves as
// SocketError; otherwise returns the datagrams the system dropped.
std::uint64_t runBlockingSearch(UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                                const MonotonicClock& clock = steadyNow, int requestCount = DefaultRequestCount);

}  // namespace lumivex
