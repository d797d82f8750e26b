#include "endpointfeed.h"

#include <array>

namespace lumivex {

Millis steadyNow() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int readWaitingDatagrams(UdpEndpoint& endpoint, DiscoveryRun& run, const MonotonicClock& clock) {
    // A longer datagram is cut to the reply buffer's size by the read itself.
    std::array<std::uint8_t, ReplyBufferSize> scratch{};
    int read = 0;
    while (read < ReadBatch && run.wantsDatagrams()) {
        Arrival arrival;
        const std::optional<std::size_t> length = endpoint.receiveDatagram(scratch, arrival);
        if (!length) {
            break;
        }
        run.datagramReceived(std::span(scratch).first(*length), clock(), arrival);
        ++read;
    }
    return read;
}

}  // namespace lumivex
