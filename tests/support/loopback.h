// SPDX-License-Identifier: MIT
// The devices' side of tests and benchmarks: datagram sockets on 127.0.0.1,
// so that nothing they send leaves this machine.
#pragma once

#include "filedescriptor.h"
#include "socketaddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>

namespace lumivex::testing {

inline sockaddr_in loopbackAddress(std::uint16_t port) {
    return socketAddress({127, 0, 0, 1}, port);
}

struct LoopbackSocket {
    FileDescriptor socket;
    std::uint16_t port = 0;
};

// A datagram socket bound to 127.0.0.1 on a port the system picks; flags go
// to socket() (SOCK_NONBLOCK, for instance).
inline LoopbackSocket bindLoopback(int flags = 0) {
    LoopbackSocket bound{FileDescriptor(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0))};
    sockaddr_in local = loopbackAddress(0);
    socklen_t length = sizeof local;
    if (bound.socket.fd() < 0 || ::bind(bound.socket.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(bound.socket.fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        throw std::runtime_error("cannot open a datagram socket on 127.0.0.1");
    }
    bound.port = ntohs(local.sin_port);
    return bound;
}

// Sends one datagram to a port on 127.0.0.1; true when it was taken whole.
inline bool sendToLoopback(const FileDescriptor& socket, std::uint16_t port, const void* bytes, std::size_t size) {
    const sockaddr_in to = loopbackAddress(port);
    return ::sendto(socket.fd(), bytes, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(size);
}

}  // namespace lumivex::testing
