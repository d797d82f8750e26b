// SPDX-License-Identifier: MIT
#include "endpointfeed.h"


namespace lumivex {

Millis steadyNow() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int readWaitingDatagrams(UdpEndpoint& endpoint, DiscoveryRun& run, const MonotonicClock& clock) {
    int read = 0;
    while (read < ReadBatch && run.wantsDatagrams()) {
        const std::optional<ReceivedDatagram> datagram = endpoint.nextDatagram();
        if (!datagram) {
            break;
        }
        run.datagramReceived(datagram->bytes, clock(), datagram->arrival);
        ++read;
    }
    return read;
}

}  // namespace lumivex
