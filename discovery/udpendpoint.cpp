#include "udpendpoint.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace lumivex {

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Socket old(release());
        fd_ = other.release();
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Socket::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

UdpEndpoint::UdpEndpoint(EndpointSettings settings) : UdpEndpoint(std::move(settings), systemSocketCalls()) {}

UdpEndpoint::UdpEndpoint(EndpointSettings settings, SocketCalls& calls)
    : settings_(std::move(settings)), calls_(&calls) {
    for (const std::string& host : settings_.hosts) {
        in_addr address{};
        if (::inet_pton(AF_INET, host.c_str(), &address) != 1) {
            throw std::invalid_argument("not a dotted IPv4 address: " + host);
        }
        destinations_.push_back(address.s_addr);
    }
    for (const std::string& name : settings_.interfaces) {
        const int index = calls_->interfaceIndex(name.c_str());
        if (index <= 0) {
            throw std::invalid_argument("no network interface named '" + name + "'");
        }
        chosenInterfaces_.push_back(index);
    }
    const int fd = calls_->socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError("socket", errno);
    }
    socket_ = Socket(fd);
    const int on = 1;
    if (calls_->setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        throw SocketError("setsockopt", errno);
    }
    // The default receive queue holds only some 256 small replies: when many
    // devices answer at once, any pause of the reader longer than a few
    // milliseconds would lose devices. The system caps the size it grants
    // (net.core.rmem_max); a smaller queue than asked for is no error.
    const int queueBytes = ReceiveQueueBytes;
    calls_->setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queueBytes, sizeof queueBytes);
    // Each reply tells the interface it arrived on; without that the
    // interface is not known, which is no reason to fail.
    calls_->setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
}

// On Linux a limited broadcast follows the default route: with no default
// route it fails with "Network is unreachable", and with several interfaces
// it leaves through one of them only. A laptop cabled to new devices often
// has no gateway, so the request goes out of each broadcast interface.
std::size_t UdpEndpoint::sendDatagram(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    std::optional<SocketError> firstError;
    const auto trySend = [&](std::uint32_t destination, int interfaceIndex) {
        try {
            sendTo(bytes, destination, interfaceIndex);
            ++sent;
        } catch (const SocketError& error) {
            if (!firstError) {
                firstError = error;
            }
        }
    };
    for (const std::uint32_t destination : destinations_) {
        std::vector<int> interfaces = chosenInterfaces_;
        if (interfaces.empty() && destination == htonl(INADDR_BROADCAST)) {
            interfaces = calls_->broadcastInterfaces();
        }
        if (interfaces.empty()) {
            trySend(destination, 0);
        }
        for (const int index : interfaces) {
            trySend(destination, index);
        }
    }
    if (sent == 0 && firstError) {
        throw *firstError;
    }
    return sent;
}

void UdpEndpoint::sendTo(std::span<const std::uint8_t> bytes, std::uint32_t destination, int interfaceIndex) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(settings_.port);
    to.sin_addr.s_addr = destination;

    iovec payload{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof to;
    message.msg_iov = &payload;
    message.msg_iovlen = 1;

    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (interfaceIndex > 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = interfaceIndex;
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }

    ssize_t result = 0;
    do {
        result = calls_->sendmsg(socket_.fd(), &message, MSG_NOSIGNAL);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        throw SocketError("sendmsg", errno);
    }
    if (static_cast<std::size_t>(result) != bytes.size()) {
        throw SocketError("sendmsg", EMSGSIZE);
    }
}

std::optional<std::size_t> UdpEndpoint::receiveDatagram(std::span<std::uint8_t> buffer) {
    Arrival ignored;
    return receiveDatagram(buffer, ignored);
}

std::optional<std::size_t> UdpEndpoint::receiveDatagram(std::span<std::uint8_t> buffer, Arrival& arrival) {
    for (;;) {
        sockaddr_in from{};
        iovec payload{buffer.data(), buffer.size()};
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &payload;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        ssize_t result = 0;
        do {
            // A longer datagram is cut to the buffer; the rest is dropped.
            result = calls_->recvmsg(socket_.fd(), &message, 0);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return std::nullopt;
            }
            throw SocketError("recvmsg", errno);
        }
        arrival = Arrival{};
        if (message.msg_namelen >= sizeof from && from.sin_family == AF_INET) {
            std::memcpy(arrival.sender.data(), &from.sin_addr.s_addr, arrival.sender.size());
            arrival.senderPort = ntohs(from.sin_port);
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                arrival.interfaceIndex = info.ipi_ifindex;
            }
        }
        if (chosenInterface(arrival.interfaceIndex)) {
            return static_cast<std::size_t>(result);
        }
    }
}

bool UdpEndpoint::chosenInterface(int index) const {
    return chosenInterfaces_.empty() || std::find(chosenInterfaces_.begin(), chosenInterfaces_.end(), index) != chosenInterfaces_.end();
}

std::uint16_t UdpEndpoint::localPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (calls_->getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw SocketError("getsockname", errno);
    }
    return ntohs(local.sin_port);
}

}  // namespace lumivex
