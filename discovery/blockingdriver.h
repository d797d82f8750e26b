// SPDX-License-Identifier: MIT
// The blocking driver of a discovery run, for the command-line tool and
// tests: it waits on the endpoint with poll() and a monotonic clock.
#pragma once

#include "endpointfeed.h"
#include "searchlistener.h"

namespace lumivex {

// One whole search on the endpoint: fills the table and tells the listener.
// A socket error ends the run (the listener hears of it, with the devices
// stored so far) and then leaves as SocketError.
void runBlockingSearch(UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                       const MonotonicClock& clock = steadyNow, int requestCount = DefaultRequestCount);

}  // namespace lumivex
