/*
 * Drives one discovery run to its end in a blocking loop. It sends the request, then repeats three
 * steps until the run says it is finished: a poll() on the endpoint bounded by the run's deadline,
 * a bounded batch of reads, and a tick. TDiscoveryRun alone decides when it wants datagrams and
 * when it is done, and the clock is read anew for each step. A SocketError from any step marks the
 * run failed and is rethrown.
 */
#include "rundiscovery.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace lumivex {

Millis SteadyNow() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

// The loop ends on the first of three things: ReadBatch datagrams read, the run no longer wanting
// datagrams, or nothing left waiting. Each datagram is stamped with a clock reading taken as it is
// handed over.
int ReadWaitingDatagrams(UdpEndpoint& endpoint, TDiscoveryRun& run, const MonotonicClock& clock) {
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

namespace {

void WaitForEndpoint(const UdpEndpoint& endpoint, const TDiscoveryRun& run, Millis now) {
    // Clamped at zero, so a deadline already passed makes poll() return at once instead of getting
    // a negative (endless) timeout.
    const Millis left = std::max(Millis{0}, run.Deadline() - now);
    // When the run wants no datagrams it asks for no events, so poll() only sleeps until the
    // deadline.
    pollfd watch{endpoint.Fd(), static_cast<short>(run.WantsDatagrams() ? POLLIN : 0), 0};
    // EINTR just ends the wait early; the caller's loop reads and ticks as usual.
    if (::poll(&watch, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
        throw SocketError::FromErrno(errno);
    }
}

}  // namespace

void RunDiscovery(UdpEndpoint& endpoint, TDeviceTable& table, TDiscoveryView& view,
                  const MonotonicClock& clock) {
    TDiscoveryRun run(table, view);
    // Start comes before the send, so the table is cleared before any reply can be stored.
    run.Start();
    try {
        endpoint.SendDatagram(DiscoveryRequest);
        run.RequestSent(clock());
        while (!run.Finished()) {
            WaitForEndpoint(endpoint, run, clock());
            ReadWaitingDatagrams(endpoint, run, clock);
            run.Tick(clock());
        }
    } catch (const SocketError&) {
        run.Fail();
        throw;
    }
}

}  // namespace lumivex
