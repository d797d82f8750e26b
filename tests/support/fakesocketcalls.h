// SPDX-License-Identifier: MIT
// The system as the endpoint tests stand it in: interfaces that refuse a
// send, reads that fail, sockets that cannot be had, batches of a chosen
// size. Nothing sent through it reaches the network.
#pragma once

#include "ipv4address.h"
#include "socketcalls.h"
#include "testbytes.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace lumivex::testing {

// What a datagram sent through the fake carried, and where it was headed.
struct SentDatagram {
    int interfaceIndex = 0;  // 0: no interface chosen, the route decides
    std::string host;
    std::uint16_t port = 0;
    Bytes bytes;
};

// A datagram as it arrives: on which interface, from whom, and the
// socket's count of dropped datagrams that comes with it.
struct Incoming {
    Bytes bytes;
    int interfaceIndex = 0;
    Ipv4Address sender{};
    std::uint16_t senderPort = 0;
    // The system's total of datagrams dropped at the socket so far, as
    // SO_RXQ_OVFL tells it; 0: not told, as the system does before any drop.
    std::uint32_t dropCounter = 0;
};

// One read: a datagram (with or without where it came from), or the errno
// the read fails with.
using Read = std::variant<Bytes, int, Incoming>;

// Its socket is an eventfd: a real descriptor the endpoint may poll and
// close, always readable so that a driver's poll never waits, and one
// through which no datagram can leave even if a call went around the fake.
class FakeSocketCalls : public SocketCalls {
public:
    int socketErrno = 0;                        // socket() fails with this when set
    std::map<int, int> optionErrno;             // socket option -> errno setsockopt fails with
    std::vector<int> interfaces;                // what broadcastInterfaces() lists
    std::map<int, int> sendErrno;               // interface index -> errno sendmsg fails with
    std::deque<Read> reads;                     // then EAGAIN when none is left
    std::deque<unsigned> batchLimits;           // at most this many datagrams per recvmmsg, in turn; then no limit
    std::map<std::string, int> interfaceNames;  // what interfaceIndex() knows
    // Of those, the ones that are down, or have no IPv4 address; the others
    // are up with 10.0.<index>.1/24.
    std::vector<int> downInterfaces;
    std::vector<int> interfacesWithoutIpv4;

    std::vector<SentDatagram> sent;  // every sendmsg, refused or not
    int readCalls = 0;

    int socket(int domain, int type, int protocol) override;
    int setsockopt(int fd, int level, int name, const void* value, socklen_t length) override;
    ssize_t sendmsg(int fd, const msghdr* message, int flags) override;
    // As the system does: as many waiting datagrams as fit, and an error
    // only when it comes first (a later one waits for the next call).
    int recvmmsg(int fd, mmsghdr* messages, unsigned count, int flags) override;
    int interfaceIndex(const char* name) override;
    InterfaceList networkInterfaces() override;
    std::vector<int> broadcastInterfaces() override { return interfaces; }

    // The interface index of each datagram sent, in order.
    std::vector<int> sentOn() const;
};

}  // namespace lumivex::testing
