// SPDX-License-Identifier: MIT
// What every driver of a run does alike: reads the clock, and hands the
// datagrams waiting on the endpoint to the run.
#pragma once

#include "clocks.h"
#include "discoveryrun.h"
#include "udpendpoint.h"

#include <functional>

namespace lumivex {

// Reads the clock the run is measured on (steadyNow); tests may pass their own.
using MonotonicClock = std::function<Millis()>;

// Sends the run's requests that are due by now. SocketError when the first
// request cannot go out anywhere: the run has reached nobody then. A later
// one that fails is let go, as the first has gone out already.
void sendDueRequests(UdpEndpoint& endpoint, DiscoveryRun& run, const MonotonicClock& clock);

// Reads waiting datagrams into the run, at most ReceiveBatchSize of them (one
// batch of the endpoint), so that a flood cannot keep a driver from the run's
// deadline or, in the window, from its other events; returns how many were read. SocketError when the endpoint fails.
int readWaitingDatagrams(UdpEndpoint& endpoint, DiscoveryRun& run, const MonotonicClock& clock);

// How long a driver may wait for the socket before it reads again or ticks:
// until the run's deadline, or not at all while the endpoint holds datagrams
// of its last batch, which make no noise on the socket.
Millis waitBeforeNextRead(const UdpEndpoint& endpoint, const DiscoveryRun& run, Millis now);

}  // namespace lumivex
