#include "blockingdriver.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace lumivex {

namespace {

void WaitForEndpoint(const UdpEndpoint& endpoint, const DiscoveryRun& run, Millis now) {
    const Millis left = std::max(Millis{0}, run.Deadline() - now);
    pollfd watch{endpoint.Fd(), static_cast<short>(run.WantsDatagrams() ? POLLIN : 0), 0};
    if (::poll(&watch, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
        throw SocketError("poll", errno);
    }
}

}  // namespace

void RunBlockingSearch(UdpEndpoint& endpoint, DeviceTable& table, SearchListener& listener,
                       const MonotonicClock& clock) {
    DiscoveryRun run(table, listener);
    run.Start();
    try {
        endpoint.SendDatagram(DiscoveryRequest);
        run.RequestSent(clock());
        while (!run.Finished()) {
            WaitForEndpoint(endpoint, run, clock());
            ReadWaitingDatagrams(endpoint, run, clock);
            run.Tick(clock());
        }
    } catch (const SocketError& error) {
        run.Fail(error);
        throw;
    }
}

}  // namespace lumivex
