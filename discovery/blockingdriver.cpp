// SPDX-License-Identifier: MIT
#include "blockingdriver.h"

#include <poll.h>

#include <cerrno>

namespace lumivex {

namespace {

void waitForEndpoint(const UdpEndpoint& endpoint, const DiscoveryRun& run, Millis now) {
    const Millis left = waitBeforeNextRead(endpoint, run, now);
    // With no datagrams wanted the poll watches no events, so it waits out the time
    // waitBeforeNextRead gives unless a signal or socket condition wakes it.
    pollfd watch{endpoint.fd(), static_cast<short>(run.wantsDatagrams() ? POLLIN : 0), 0};
    // A signal ends the wait early; the caller reads and ticks as after any wake-up.
    if (::poll(&watch, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
        throw SocketError("poll", errno);
    }
}

}  // namespace

SearchOutcome searchOnce(UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                         const MonotonicClock& clock, int requestCount) {
    DiscoveryRun run(table, listener, requestCount);
    run.start();
    try {
        // The first requests go out before any wait; each pass then waits, reads, ticks the run
        // with a fresh clock reading and sends what became due.
        sendDueRequests(endpoint, run, clock);
        while (!run.finished()) {
            waitForEndpoint(endpoint, run, clock());
            readWaitingDatagrams(endpoint, run, clock);
            run.tick(clock());
            sendDueRequests(endpoint, run, clock);
        }
    } catch (const SocketError& error) {
        // The run hears of the failure before the outcome is returned, and the drops counted up to
        // that point stay in the outcome.
        run.fail(error);
        return {run.droppedDatagrams(), error};
    }
    return {run.droppedDatagrams(), std::nullopt};
}

std::uint64_t runBlockingSearch(UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                                const MonotonicClock& clock, int requestCount) {
    SearchOutcome outcome = searchOnce(endpoint, table, listener, clock, requestCount);
    if (outcome.failure) {
        // The stored SocketError is thrown again, so a failed search hands back no dropped count.
        throw *outcome.failure;
    }
    return outcome.droppedDatagrams;
}

}  // namespace lumivex
