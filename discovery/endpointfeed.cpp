#include "endpointfeed.h"

#include <array>

namespace lumivex {

Millis SteadyNow() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int ReadWaitingDatagrams(UdpEndpoint& endpoint, DiscoveryRun& run, const MonotonicClock& clock) {
    // A longer datagram is cut to the reply buffer's size by the read itself.
    std::array<std::uint8_t, ReplyBufferSize> scratch{};
    int read = 0;
    while (read < ReadBatch && run.WantsDatagrams()) {
        const std::optional<std::size_t> length = endpoint.ReceiveDatagram(scratch);
        if (!length) {
            break;
        }
        run.DatagramReceived(std::span(scratch).first(*length), clock());
        ++read;
    }
    return read;
}

}  // namespace lumivex
