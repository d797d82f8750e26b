// SPDX-License-Identifier: MIT
#include "udpendpoint.h"

#include "socketaddress.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace lumivex {

std::vector<std::string> requestPlaces(const EndpointSettings& settings, const InterfaceList& interfaces) {
    const std::string broadcast = dottedText(LimitedBroadcast);
    const bool toBroadcast = std::find(settings.hosts.begin(), settings.hosts.end(), broadcast) != settings.hosts.end();
    std::vector<std::string> places;
    for (const NetworkInterface& candidate : interfaces) {
        const bool chosen = std::find(settings.interfaces.begin(), settings.interfaces.end(), candidate.name) !=
                            settings.interfaces.end();
        if (settings.interfaces.empty() ? toBroadcast && broadcastsOn(candidate) : chosen) {
            places.push_back(interfaceAddressesText(candidate));
        }
    }
    for (const std::string& host : settings.hosts) {
        if (host != broadcast) {
            places.push_back("at " + host);
        }
    }
    return places;
}

UdpEndpoint::UdpEndpoint(EndpointSettings settings) : UdpEndpoint(std::move(settings), systemSocketCalls()) {}

UdpEndpoint::UdpEndpoint(EndpointSettings settings, SocketCalls& calls)
    : settings_(std::move(settings)), calls_(&calls), batch_(std::make_unique<ReceiveBatch>()) {
    for (const std::string& host : settings_.hosts) {
        const std::optional<Ipv4Address> address = parseIpv4Address(host);
        if (!address) {
            throw std::invalid_argument("not a dotted IPv4 address: " + host);
        }
        destinations_.push_back(networkOrder(*address));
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
    socket_ = FileDescriptor(fd);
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
    // interface is not known, which is no reason to fail, unless replies are
    // taken on chosen interfaces only: then every reply would be dropped.
    if (calls_->setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 && !chosenInterfaces_.empty()) {
        throw SocketError("setsockopt", errno);
    }
    // Each datagram also carries how many the system has dropped at this
    // socket so far, its queue being full: a list that may lack devices is
    // then said to. Without it nothing is known to be dropped.
    calls_->setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

// On Linux a limited broadcast follows the default route: with no default
// route it fails with "Network is unreachable", and with several interfaces
// it leaves through one of them only. A laptop cabled to new devices often
// has no gateway, so the request goes out of each broadcast interface.
std::size_t UdpEndpoint::sendDatagram(std::span<const std::uint8_t> bytes) {
    const std::vector<int> chosen = usableChosenInterfaces();
    bool noBroadcastInterface = false;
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
        std::vector<int> interfaces = chosen;
        if (interfaces.empty() && destination == htonl(INADDR_BROADCAST)) {
            interfaces = calls_->broadcastInterfaces();
            noBroadcastInterface = interfaces.empty();
        }
        if (interfaces.empty()) {
            trySend(destination, 0);
        }
        for (const int index : interfaces) {
            trySend(destination, index);
        }
    }
    if (sent == 0 && firstError) {
        if (noBroadcastInterface) {
            throw SocketError(firstError->call(), firstError->errorNumber(), SendProblem::NoBroadcastInterface);
        }
        throw *firstError;
    }
    return sent;
}

// A chosen interface without an IPv4 address would send from 0.0.0.0, to
// which no device can answer: nothing goes out of it. Those that can send
// are used; when none can, the search fails, naming the first one and why.
std::vector<int> UdpEndpoint::usableChosenInterfaces() const {
    if (chosenInterfaces_.empty()) {
        return {};
    }
    const InterfaceList present = calls_->networkInterfaces();
    std::vector<int> usable;
    std::optional<SocketError> why;
    for (std::size_t n = 0; n < chosenInterfaces_.size(); ++n) {
        const int index = chosenInterfaces_[n];
        const std::string& name = settings_.interfaces[n];
        const NetworkInterface* found = findInterface(present, index);
        std::optional<SocketError> problem;
        if (calls_->interfaceIndex(name.c_str()) != index) {
            problem = SocketError("sendmsg", ENODEV, SendProblem::NoSuchInterface, name);
        } else if (found == nullptr || found->networks.empty()) {
            problem = SocketError("sendmsg", EADDRNOTAVAIL, SendProblem::NoIpv4Address, name);
        } else if (!found->up) {
            problem = SocketError("sendmsg", ENETDOWN, SendProblem::InterfaceDown, name);
        }
        if (!problem) {
            usable.push_back(index);
        } else if (!why) {
            why = problem;
        }
    }
    if (usable.empty()) {
        throw *why;
    }
    return usable;
}

void UdpEndpoint::sendTo(std::span<const std::uint8_t> bytes, std::uint32_t destination, int interfaceIndex) {
    sockaddr_in to = socketAddress(fromNetworkOrder(destination), settings_.port);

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

    const ssize_t result = retryOnInterrupt([&] { return calls_->sendmsg(socket_.fd(), &message, MSG_NOSIGNAL); });
    if (result < 0) {
        throw SocketError("sendmsg", errno);
    }
    if (static_cast<std::size_t>(result) != bytes.size()) {
        throw SocketError("sendmsg", EMSGSIZE);
    }
}

// Room for one batch: the datagrams, their senders and their IP_PKTINFO.
struct UdpEndpoint::ReceiveBatch {
    // Room for the interface a datagram came in on and the queue's drop counter.
    using Control = std::array<unsigned char, CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(std::uint32_t))>;
    std::array<mmsghdr, ReceiveBatchSize> headers{};
    std::array<iovec, ReceiveBatchSize> payloads{};
    std::array<sockaddr_in, ReceiveBatchSize> senders{};
    alignas(cmsghdr) std::array<Control, ReceiveBatchSize> controls{};
    std::array<ReplyBuffer, ReceiveBatchSize> datagrams{};
    unsigned count = 0;            // read by the last call
    std::uint32_t queueDrops = 0;  // the socket's drop counter as last read
    unsigned next = 0;             // the first not yet handed out
};

UdpEndpoint::UdpEndpoint(UdpEndpoint&&) noexcept = default;
UdpEndpoint& UdpEndpoint::operator=(UdpEndpoint&&) noexcept = default;
UdpEndpoint::~UdpEndpoint() = default;

std::optional<std::size_t> UdpEndpoint::receiveDatagram(std::span<std::uint8_t> buffer) {
    Arrival ignored;
    return receiveDatagram(buffer, ignored);
}

std::optional<std::size_t> UdpEndpoint::receiveDatagram(std::span<std::uint8_t> buffer, Arrival& arrival) {
    const std::optional<ReceivedDatagram> datagram = nextDatagram();
    if (!datagram) {
        return std::nullopt;
    }
    const std::size_t kept = std::min(buffer.size(), datagram->bytes.size());
    std::copy_n(datagram->bytes.begin(), kept, buffer.begin());
    arrival = datagram->arrival;
    return kept;
}

bool UdpEndpoint::holdsDatagrams() const {
    return batch_->next < batch_->count;
}

// At most one read from the socket per call: replies skipped because they
// came in on an interface that was not chosen must not keep the caller here
// for as long as they keep coming.
std::optional<ReceivedDatagram> UdpEndpoint::nextDatagram() {
    bool readOnce = false;
    for (;;) {
        if (batch_->next == batch_->count) {
            if (readOnce || !readBatch()) {
                return std::nullopt;
            }
            readOnce = true;
        }
        const unsigned n = batch_->next++;
        const msghdr& message = batch_->headers[n].msg_hdr;
        ReceivedDatagram datagram;
        datagram.bytes = std::span<const std::uint8_t>(batch_->datagrams[n]).first(batch_->headers[n].msg_len);
        const sockaddr_in& from = batch_->senders[n];
        if (message.msg_namelen >= sizeof from && from.sin_family == AF_INET) {
            std::memcpy(datagram.arrival.sender.data(), &from.sin_addr.s_addr, datagram.arrival.sender.size());
            datagram.arrival.senderPort = ntohs(from.sin_port);
        }
        for (const cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(header))) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                datagram.arrival.interfaceIndex = info.ipi_ifindex;
            } else if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL) {
                std::uint32_t drops = 0;
                std::memcpy(&drops, CMSG_DATA(header), sizeof drops);
                // The counter only grows (and wraps): what it gained is what was lost since the last datagram.
                datagram.arrival.droppedBefore = drops - batch_->queueDrops;
                batch_->queueDrops = drops;
            }
        }
        if (chosenInterface(datagram.arrival.interfaceIndex)) {
            return datagram;
        }
    }
}

// A longer datagram is cut to the reply buffer; the rest of it is dropped.
bool UdpEndpoint::readBatch() {
    ReceiveBatch& batch = *batch_;
    for (unsigned n = 0; n < ReceiveBatchSize; ++n) {
        batch.payloads[n] = iovec{batch.datagrams[n].data(), batch.datagrams[n].size()};
        msghdr& message = batch.headers[n].msg_hdr;
        message = msghdr{};
        message.msg_name = &batch.senders[n];
        message.msg_namelen = sizeof batch.senders[n];
        message.msg_iov = &batch.payloads[n];
        message.msg_iovlen = 1;
        message.msg_control = batch.controls[n].data();
        message.msg_controllen = batch.controls[n].size();
        batch.headers[n].msg_len = 0;
    }
    const int result =
        retryOnInterrupt([&] { return calls_->recvmmsg(socket_.fd(), batch.headers.data(), ReceiveBatchSize, 0); });
    batch.next = 0;
    batch.count = 0;
    if (result < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return false;
        }
        throw SocketError("recvmmsg", errno);
    }
    batch.count = static_cast<unsigned>(result);
    return batch.count > 0;
}

bool UdpEndpoint::chosenInterface(int index) const {
    return chosenInterfaces_.empty() ||
           std::find(chosenInterfaces_.begin(), chosenInterfaces_.end(), index) != chosenInterfaces_.end();
}

std::uint16_t UdpEndpoint::localPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (calls_->getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw SocketError("getsockname", errno);
    }
    return ntohs(local.sin_port);
}

std::optional<std::uint32_t> UdpEndpoint::droppedSoFar() const {
    std::array<std::uint32_t, SK_MEMINFO_VARS> meminfo{};
    socklen_t length = sizeof meminfo;
    if (calls_->getsockopt(socket_.fd(), SOL_SOCKET, SO_MEMINFO, meminfo.data(), &length) != 0 ||
        length <= SK_MEMINFO_DROPS * sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    return meminfo[SK_MEMINFO_DROPS];
}

}  // namespace lumivex
