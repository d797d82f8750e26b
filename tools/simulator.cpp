// SPDX-License-Identifier: MIT
#include "simulator.h"

#include "socketerror.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <span>

namespace lumivex {

Simulator::Simulator(const SimulatorSettings& settings, std::ostream* log, PacingClock clock)
    : clock_(std::move(clock)), responder_(settings, log, clock_), pages_(settings, log, clock_) {}

// Order of the watched descriptors: the datagram socket, then those of the
// page server.
bool Simulator::serveOnce(const sigset_t* waitMask) {
    watch_.clear();
    watch_.push_back(pollfd{responder_.fd(), POLLIN, 0});
    pages_.addWaits(watch_);
    timespec timeout{};
    // A signal ends the wait rather than restarting it: the caller checks
    // what the signal asked for.
    if (::ppoll(watch_.data(), watch_.size(), waitTimeout(timeout), waitMask) < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw SocketError("ppoll", errno);
    }
    if (watch_[0].revents != 0) {
        responder_.readWaitingDatagrams();
    }
    pages_.handle(std::span(watch_).subspan(1));
    responder_.sendDueReplies();
    return true;
}

// Until the earliest reply that is due next or the earliest client's time
// limit; nullptr (no limit) when there is neither.
const timespec* Simulator::waitTimeout(timespec& timeout) const {
    const std::optional<Nanos> reply = responder_.nextDue();
    const std::optional<Nanos> client = pages_.nextDeadline();
    if (!reply && !client) {
        return nullptr;
    }
    const Nanos next = reply && client ? std::min(*reply, *client) : reply ? *reply : *client;
    const Nanos left = std::max(Nanos{0}, next - clock_());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>((left - seconds).count());
    return &timeout;
}

}  // namespace lumivex
