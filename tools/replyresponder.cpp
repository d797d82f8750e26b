// SPDX-License-Identifier: MIT
#include "replyresponder.h"

#include "discoveryrun.h"
#include "endpointtext.h"
#include "ipv4address.h"
#include "replyschedule.h"
#include "socketerror.h"
#include "udpendpoint.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

namespace lumivex {

namespace {

bool isRequest(std::span<const std::uint8_t> datagram) {
    return std::ranges::equal(datagram, DiscoveryRequest);
}

}  // namespace

ReplyResponder::ReplyResponder(const SimulatorSettings& settings, std::ostream* log, PacingClock clock)
    : replies_(settings.replies),
      delay_(settings.delay),
      spread_(settings.spread),
      quiet_(settings.quiet),
      log_(log),
      clock_(std::move(clock)) {
    // The command line takes only a valid address; anything else cannot be bound.
    const std::optional<Ipv4Address> address = parseIpv4Address(settings.listenAddress);
    if (!address) {
        throw SocketError("bind", EINVAL);
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError("socket", errno);
    }
    socket_ = FileDescriptor(fd);
    const sockaddr_in local = socketAddress(*address, settings.port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw SocketError("bind", errno);
    }
}

std::string ReplyResponder::localAddress() const {
    return endpointText(localEndpointOf(socket_.fd()));
}

std::uint16_t ReplyResponder::localPort() const {
    return localPortOf(socket_.fd());
}

// Until the earliest reply that is due next; answers are in order of their
// start, so the search stops at the first that starts after the best so far.
std::optional<Nanos> ReplyResponder::nextDue() const {
    if (pending_.empty()) {
        return std::nullopt;
    }
    Nanos next = nextDueOf(pending_.front());
    for (const PendingAnswer& answer : pending_) {
        if (answer.start > next) {
            break;  // later answers start later still
        }
        next = std::min(next, nextDueOf(answer));
    }
    return next;
}

Nanos ReplyResponder::nextDueOf(const PendingAnswer& answer) const {
    return answer.start + replyOffset(answer.sent, replies_.size(), spread_);
}

// Anything that is not exactly the request is ignored, whatever its size.
void ReplyResponder::readWaitingDatagrams() {
    std::array<std::uint8_t, DiscoveryRequest.size() + 1> buffer{};
    for (unsigned read = 0; read < ReceiveBatchSize; ++read) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = retryOnInterrupt([&] {
            return ::recvfrom(socket_.fd(),
                              buffer.data(),
                              buffer.size(),
                              MSG_DONTWAIT | MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(&from),
                              &fromLength);
        });
        if (length < 0) {
            return;  // nothing more waiting, or an error report of an earlier send
        }
        const auto received = std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size());
        if (static_cast<std::size_t>(length) != DiscoveryRequest.size() || from.sin_family != AF_INET ||
            !isRequest(std::span(buffer).first(received))) {
            continue;
        }
        if (pending_.size() < MaxPendingAnswers) {
            pending_.push_back(PendingAnswer{clock_() + delay_, from, 0, {}});
        }
    }
}

void ReplyResponder::sendDueReplies() {
    const Nanos now = clock_();
    bool finished = false;
    for (PendingAnswer& answer : pending_) {
        if (answer.start > now) {
            break;
        }
        sendDueRepliesOf(answer, now);
        if (answer.done(replies_.size())) {
            finish(answer);
            finished = true;
        }
    }
    if (finished) {
        std::erase_if(pending_, [this](const PendingAnswer& answer) { return answer.done(replies_.size()); });
    }
}

// Each reply goes once its time has come; a reply that is late (the process
// was not scheduled in time) goes at once, so the answer keeps to its schedule
// on average instead of drifting. A blocking send waits for room.
void ReplyResponder::sendDueRepliesOf(PendingAnswer& answer, Nanos now) {
    while (!answer.done(replies_.size()) && nextDueOf(answer) <= now) {
        const Datagram& reply = replies_[answer.sent];
        const ssize_t result = retryOnInterrupt([&] {
            return ::sendto(socket_.fd(),
                            reply.data(),
                            reply.size(),
                            MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&answer.to),
                            sizeof answer.to);
        });
        if (result < 0) {
            answer.failure = std::string(": ") + std::strerror(errno);
            return;
        }
        ++answer.sent;
    }
}

void ReplyResponder::finish(const PendingAnswer& answer) {
    ++answersSent_;
    if (log_ != nullptr && !quiet_) {
        *log_ << "answered " << endpointText(answer.to) << " with " << answer.sent << " of " << replies_.size()
              << " replies" << answer.failure << std::endl;
    }
}

}  // namespace lumivex
