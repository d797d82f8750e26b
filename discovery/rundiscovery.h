// The blocking driver of a discovery run, for the command-line tool and tests:
// it waits on the endpoint with poll() and a monotonic clock.
#pragma once

#include "discoveryrun.h"
#include "udpendpoint.h"

#include <functional>

namespace lumivex {

// Reads the clock the run is measured on; tests may pass their own.
using MonotonicClock = std::function<Millis()>;

Millis SteadyNow();

// One whole run on the endpoint: fills the table and reports through the
// view. A socket error leaves as SocketError after the list has been rebuilt
// from the devices stored so far and the animation stopped.
void RunDiscovery(UdpEndpoint& endpoint, TDeviceTable& table, TDiscoveryView& view,
                  const MonotonicClock& clock = SteadyNow);

// Datagrams read from the endpoint per wake-up before the clock is looked at again.
inline constexpr int ReadBatch = 64;

// Reads waiting datagrams into the run, at most ReadBatch of them; returns
// how many were read. Shared by every driver.
int ReadWaitingDatagrams(UdpEndpoint& endpoint, TDiscoveryRun& run, const MonotonicClock& clock);

}  // namespace lumivex
