// SPDX-License-Identifier: MIT
#include "fakesocketcalls.h"

#include "socketaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumivex::testing {

namespace {

// Acts as a system call: gives back the result when error is 0, else sets errno and returns -1.
ssize_t refuse(int error, ssize_t result) {
    if (error == 0) {
        return result;
    }
    errno = error;
    return -1;
}

// Scans the control messages of a sent message for the first IP_PKTINFO large enough to hold
// in_pktinfo. The msghdr is copied because CMSG_FIRSTHDR and CMSG_NXTHDR take a non-const pointer.
int interfaceOf(const msghdr& sent) {
    msghdr message = sent;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO &&
            header->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
            in_pktinfo info{};
            // Copied out with memcpy because CMSG_DATA need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            return info.ipi_ifindex;
        }
    }
    // No IP_PKTINFO: 0, the index sendErrno and sentOn use for a send the route decides.
    return 0;
}

// One control message after those already written (`used` bytes), when it fits.
template <typename Value>
void addControl(msghdr& message, std::size_t& used, int level, int type, const Value& value) {
    // msg_controllen is the capacity the reader offered; a message that would not fit is left out,
    // not cut short.
    if (used + CMSG_SPACE(sizeof value) > message.msg_controllen) {
        return;
    }
    auto* header = reinterpret_cast<cmsghdr*>(static_cast<unsigned char*>(message.msg_control) + used);
    header->cmsg_level = level;
    header->cmsg_type = type;
    header->cmsg_len = CMSG_LEN(sizeof value);
    std::memcpy(CMSG_DATA(header), &value, sizeof value);
    // CMSG_SPACE includes the padding, so the next header starts aligned.
    used += CMSG_SPACE(sizeof value);
}

// As the system fills them in: the sender's address, the interface in an
// IP_PKTINFO message when the datagram says where it arrived, and the drop
// counter in an SO_RXQ_OVFL one once it is above 0.
void tellWhereFrom(msghdr& message, const Incoming& incoming) {
    // Assumes msg_name has room for a sockaddr_in.
    const sockaddr_in from = socketAddress(incoming.sender, incoming.senderPort);
    std::memcpy(message.msg_name, &from, sizeof from);
    message.msg_namelen = sizeof from;
    std::size_t used = 0;
    if (incoming.interfaceIndex != 0) {
        in_pktinfo info{};
        info.ipi_ifindex = incoming.interfaceIndex;
        addControl(message, used, IPPROTO_IP, IP_PKTINFO, info);
    }
    if (incoming.dropCounter != 0) {
        addControl(message, used, SOL_SOCKET, SO_RXQ_OVFL, incoming.dropCounter);
    }
    // Only the bytes written count, so the reader's CMSG_NXTHDR stops after them; 0 when neither
    // message was added.
    message.msg_controllen = used;
}

}  // namespace

InterfaceList FakeSocketCalls::networkInterfaces() {
    InterfaceList list;
    for (const auto& [name, index] : interfaceNames) {
        if (std::ranges::find(interfacesWithoutIpv4, index) != interfacesWithoutIpv4.end()) {
            continue;
        }
        const bool up = std::ranges::find(downInterfaces, index) == downInterfaces.end();
        const auto third = static_cast<std::uint8_t>(index);
        list.push_back(
            NetworkInterface{index, name, {InterfaceNetwork{{10, 0, third, 1}, {255, 255, 255, 0}}}, up, true, false});
    }
    return list;
}

int FakeSocketCalls::socket(int, int, int) {
    if (socketErrno != 0) {
        errno = socketErrno;
        return -1;
    }
    // An eventfd with a count of 1 stays readable, so polling on it returns at once.
    return ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
}

int FakeSocketCalls::setsockopt(int, int, int name, const void*, socklen_t) {
    return static_cast<int>(refuse(optionErrno.contains(name) ? optionErrno[name] : 0, 0));
}

// Each datagram is recorded before any refusal, so sentOn lists refused sends too. The errno is
// looked up by the datagram's interface index.
ssize_t FakeSocketCalls::sendmsg(int, const msghdr* message, int) {
    SentDatagram datagram;
    datagram.interfaceIndex = interfaceOf(*message);
    sockaddr_in to{};
    // At most sizeof to is copied, whatever msg_namelen claims.
    std::memcpy(&to, message->msg_name, std::min<std::size_t>(message->msg_namelen, sizeof to));
    char host[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &to.sin_addr, host, sizeof host);
    datagram.host = host;
    datagram.port = ntohs(to.sin_port);
    // The iov buffers are joined into one byte vector, and their total length is what a successful
    // send returns.
    for (std::size_t i = 0; i < message->msg_iovlen; ++i) {
        const auto* begin = static_cast<const std::uint8_t*>(message->msg_iov[i].iov_base);
        datagram.bytes.insert(datagram.bytes.end(), begin, begin + message->msg_iov[i].iov_len);
    }
    const auto length = static_cast<ssize_t>(datagram.bytes.size());
    const int index = datagram.interfaceIndex;
    sent.push_back(std::move(datagram));
    return refuse(sendErrno.contains(index) ? sendErrno[index] : 0, length);
}

int FakeSocketCalls::recvmmsg(int, mmsghdr* messages, unsigned count, int) {
    ++readCalls;
    // Each entry of batchLimits caps one call and is used up by it, even when no datagram is read.
    if (!batchLimits.empty()) {
        count = std::min(count, batchLimits.front());
        batchLimits.pop_front();
    }
    unsigned read = 0;
    while (read < count && !reads.empty()) {
        const Read next = reads.front();
        if (const int* error = std::get_if<int>(&next)) {
            // An error after at least one datagram ends this batch; the error stays queued for the
            // next call.
            if (read > 0) {
                break;
            }
            reads.pop_front();
            return static_cast<int>(refuse(*error, 0));
        }
        reads.pop_front();
        const Incoming incoming =
            std::holds_alternative<Incoming>(next) ? std::get<Incoming>(next) : Incoming{std::get<Bytes>(next)};
        msghdr& message = messages[read].msg_hdr;
        // Only the first iov is filled. A datagram longer than that buffer is cut, and msg_len
        // gives the kept length.
        const std::size_t kept = std::min(message.msg_iov[0].iov_len, incoming.bytes.size());
        std::copy_n(incoming.bytes.begin(), kept, static_cast<std::uint8_t*>(message.msg_iov[0].iov_base));
        tellWhereFrom(message, incoming);
        messages[read].msg_len = static_cast<unsigned>(kept);
        ++read;
    }
    // Nothing queued: -1 with EAGAIN, as a non-blocking socket reports.
    return read > 0 ? static_cast<int>(read) : static_cast<int>(refuse(EAGAIN, 0));
}

int FakeSocketCalls::interfaceIndex(const char* name) {
    const auto found = interfaceNames.find(name);
    // An unknown name gives 0.
    return found != interfaceNames.end() ? found->second : 0;
}

std::vector<int> FakeSocketCalls::sentOn() const {
    std::vector<int> indices;
    for (const SentDatagram& datagram : sent) {
        indices.push_back(datagram.interfaceIndex);
    }
    return indices;
}

}  // namespace lumivex::testing
