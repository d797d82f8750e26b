#include "simulator.h"

#include "discoveryrun.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace lumivex {

namespace {

constexpr int ReadBatchPerWake = 64;

std::string endpointText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ':' + std::to_string(ntohs(address.sin_port));
}

bool isRequest(std::span<const std::uint8_t> datagram) {
    return std::ranges::equal(datagram, DiscoveryRequest);
}

}  // namespace

Nanos steadyNanos() {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

Simulator::Simulator(SimulatorSettings settings, std::ostream* log, PacingClock clock)
    : settings_(std::move(settings)), log_(log), clock_(std::move(clock)) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError("socket", errno);
    }
    socket_ = Socket(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(settings_.port);
    if (::inet_pton(AF_INET, settings_.listenAddress.c_str(), &local.sin_addr) != 1) {
        throw SocketError("inet_pton", EINVAL);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw SocketError("bind", errno);
    }
}

std::string Simulator::localAddress() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&local), &length);
    return endpointText(local);
}

std::uint16_t Simulator::localPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

bool Simulator::serveOnce(const sigset_t* waitMask) {
    pollfd watch{socket_.fd(), POLLIN, 0};
    timespec timeout{};
    const int ready = ::ppoll(&watch, 1, waitTimeout(timeout), waitMask);
    if (ready < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw SocketError("ppoll", errno);
    }
    if (ready > 0) {
        readWaitingDatagrams();
    }
    sendDueReplies();
    return true;
}

// Until the earliest reply that is due next; nullptr (no limit) when none is.
const timespec* Simulator::waitTimeout(timespec& timeout) const {
    if (pending_.empty()) {
        return nullptr;
    }
    Nanos next = nextDue(pending_.front());
    for (const PendingAnswer& answer : pending_) {
        if (answer.start > next) {
            break;  // later answers start later still
        }
        next = std::min(next, nextDue(answer));
    }
    const Nanos left = std::max(Nanos{0}, next - clock_());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timeout.tv_sec = static_cast<time_t>(seconds.count());
    timeout.tv_nsec = static_cast<long>((left - seconds).count());
    return &timeout;
}

Nanos Simulator::nextDue(const PendingAnswer& answer) const {
    return answer.start + replyOffset(answer.sent, settings_.replies.size(), settings_.spread);
}

// Anything that is not exactly the request is ignored, whatever its size.
void Simulator::readWaitingDatagrams() {
    std::array<std::uint8_t, DiscoveryRequest.size() + 1> buffer{};
    for (int read = 0; read < ReadBatchPerWake; ++read) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = ::recvfrom(socket_.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nothing more waiting, or an error report of an earlier send
        }
        const auto received = std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size());
        if (static_cast<std::size_t>(length) != DiscoveryRequest.size() || from.sin_family != AF_INET ||
            !isRequest(std::span(buffer).first(received))) {
            continue;
        }
        if (pending_.size() < MaxPendingAnswers) {
            pending_.push_back(PendingAnswer{clock_() + settings_.delay, from, 0, {}});
        }
    }
}

void Simulator::sendDueReplies() {
    const Nanos now = clock_();
    bool finished = false;
    for (PendingAnswer& answer : pending_) {
        if (answer.start > now) {
            break;
        }
        sendDueRepliesOf(answer, now);
        if (answer.done(settings_.replies.size())) {
            finish(answer);
            finished = true;
        }
    }
    if (finished) {
        std::erase_if(pending_, [this](const PendingAnswer& answer) { return answer.done(settings_.replies.size()); });
    }
}

// Each reply goes once its time has come; a reply that is late (the process
// was not scheduled in time) goes at once, so the answer keeps to its schedule
// on average instead of drifting. A blocking send waits for room.
void Simulator::sendDueRepliesOf(PendingAnswer& answer, Nanos now) {
    const std::vector<Datagram>& replies = settings_.replies;
    while (!answer.done(replies.size()) && nextDue(answer) <= now) {
        const Datagram& reply = replies[answer.sent];
        ssize_t result = 0;
        do {
            result = ::sendto(socket_.fd(), reply.data(), reply.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&answer.to), sizeof answer.to);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            answer.failure = std::string(": ") + std::strerror(errno);
            return;
        }
        ++answer.sent;
    }
}

void Simulator::finish(const PendingAnswer& answer) {
    ++answersSent_;
    if (log_ != nullptr && !settings_.quiet) {
        *log_ << "answered " << endpointText(answer.to) << " with " << answer.sent << " of "
              << settings_.replies.size() << " replies" << answer.failure << std::endl;
    }
}

}  // namespace lumivex
