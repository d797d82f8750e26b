// SPDX-License-Identifier: MIT
#include "endpointfeed.h"

#include <algorithm>

namespace lumivex {

// Does what every driver needs: sends the requests that are due, feeds read datagrams to the run
// with fresh clock readings, and tells how long to wait.
void sendDueRequests(UdpEndpoint& endpoint, DiscoveryRun& run, const MonotonicClock& clock) {
    for (Millis now = clock(); run.requestDue(now); now = clock()) {
        try {
            endpoint.sendDatagram(DiscoveryRequest);
        } catch (const SocketError&) {
            // Only a failing first request propagates, and the run then stays in Sending.
            if (run.requestsSent() == 0) {
                throw;
            }
        }
        // A later send that failed still counts as sent, so the run moves on to its next offset.
        run.requestSent(now);
    }
}

int readWaitingDatagrams(UdpEndpoint& endpoint, DiscoveryRun& run, const MonotonicClock& clock) {
    int read = 0;
    while (read < static_cast<int>(ReceiveBatchSize) && run.wantsDatagrams()) {
        const std::optional<ReceivedDatagram> datagram = endpoint.nextDatagram();
        if (!datagram) {
            break;
        }
        run.datagramReceived(datagram->bytes, clock(), datagram->arrival);
        ++read;
    }
    return read;
}

Millis waitBeforeNextRead(const UdpEndpoint& endpoint, const DiscoveryRun& run, Millis now) {
    if (run.wantsDatagrams() && endpoint.holdsDatagrams()) {
        return Millis{0};
    }
    // A deadline already past gives zero, never a negative wait.
    return std::max(Millis{0}, run.deadline() - now);
}

}  // namespace lumivex
