#include "simulator.h"

#include "rundiscovery.h"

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

std::string EndpointText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ':' + std::to_string(ntohs(address.sin_port));
}

bool IsRequest(std::span<const std::uint8_t> datagram) {
    return std::ranges::equal(datagram, DiscoveryRequest);
}

}  // namespace

Simulator::Simulator(SimulatorSettings settings, std::ostream* log)
    : settings_(std::move(settings)), log_(log) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError::CannotAllocate(errno);
    }
    socket_ = Socket(fd);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(settings_.Port);
    if (::inet_pton(AF_INET, settings_.ListenAddress.c_str(), &local.sin_addr) != 1) {
        throw SocketError::FromErrno(EINVAL);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw SocketError::FromErrno(errno);
    }
}

std::string Simulator::LocalAddress() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.Fd(), reinterpret_cast<sockaddr*>(&local), &length);
    return EndpointText(local);
}

std::uint16_t Simulator::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.Fd(), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

bool Simulator::ServeOnce(const sigset_t* waitMask) {
    pollfd watch{socket_.Fd(), POLLIN, 0};
    const int timeoutMs = WaitTimeoutMs();
    timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int ready = ::ppoll(&watch, 1, timeoutMs < 0 ? nullptr : &timeout, waitMask);
    if (ready < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw SocketError::FromErrno(errno);
    }
    if (ready > 0) {
        ReadWaitingDatagrams();
    }
    SendDueAnswers();
    return true;
}

int Simulator::WaitTimeoutMs() const {
    if (pending_.empty()) {
        return -1;
    }
    const Millis left = pending_.front().due - SteadyNow();
    return static_cast<int>(std::clamp<Millis::rep>(left.count(), 0, MaxAnswerDelayMs));
}

// Anything that is not exactly the request is ignored, whatever its size.
void Simulator::ReadWaitingDatagrams() {
    std::array<std::uint8_t, DiscoveryRequest.size() + 1> buffer{};
    for (int read = 0; read < ReadBatchPerWake; ++read) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length = ::recvfrom(socket_.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                          reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nothing more waiting, or an error report of an earlier send
        }
        const auto received = std::min<std::size_t>(static_cast<std::size_t>(length), buffer.size());
        if (static_cast<std::size_t>(length) != DiscoveryRequest.size() || from.sin_family != AF_INET ||
            !IsRequest(std::span(buffer).first(received))) {
            continue;
        }
        if (pending_.size() < MaxPendingAnswers) {
            pending_.push_back({SteadyNow() + settings_.Delay, from});
        }
    }
}

void Simulator::SendDueAnswers() {
    const Millis now = SteadyNow();
    while (!pending_.empty() && pending_.front().due <= now) {
        const sockaddr_in to = pending_.front().to;
        pending_.pop_front();
        Answer(to);
    }
}

// Sent as fast as the socket takes them; a blocking send waits for room.
void Simulator::Answer(const sockaddr_in& to) {
    std::size_t sent = 0;
    std::string failure;
    for (const Datagram& reply : settings_.Replies) {
        ssize_t result = 0;
        do {
            result = ::sendto(socket_.Fd(), reply.data(), reply.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            failure = std::string(": ") + std::strerror(errno);
            break;
        }
        ++sent;
    }
    ++answersSent_;
    if (log_ != nullptr && !settings_.Quiet) {
        *log_ << "answered " << EndpointText(to) << " with " << sent << " of " << settings_.Replies.size()
              << " replies" << failure << std::endl;
    }
}

}  // namespace lumivex
