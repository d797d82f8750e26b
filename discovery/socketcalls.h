// SPDX-License-Identifier: MIT
// The system calls the endpoint makes, behind one small interface, so that
// tests can stand in for the system: refuse a send on one interface, fail a
// read, run out of sockets, without root and without a datagram leaving
// this machine.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include "networkinterfaces.h"

#include <cstddef>
#include <vector>

namespace lumivex {

// Each call answers as the system call of its name does: -1 (or a negative
// length) with errno set when it fails. The default implementation is the
// system itself.
class SocketCalls {
public:
    virtual ~SocketCalls() = default;

    virtual int socket(int domain, int type, int protocol);
    virtual int setsockopt(int fd, int level, int name, const void* value, socklen_t length);
    virtual int getsockopt(int fd, int level, int name, void* value, socklen_t* length);
    virtual ssize_t sendmsg(int fd, const msghdr* message, int flags);
    virtual int recvmmsg(int fd, mmsghdr* messages, unsigned count, int flags);
    virtual int getsockname(int fd, sockaddr* address, socklen_t* length);

    // The interfaces that have an IPv4 address, as listNetworkInterfaces().
    virtual InterfaceList networkInterfaces();
    // The indices of the IPv4 interfaces that are up, can broadcast and are
    // not loopback, each once, in the order the system lists them; none when
    // the system cannot list them.
    virtual std::vector<int> broadcastInterfaces();
    // The index of the interface of that name; 0 when there is none.
    virtual int interfaceIndex(const char* name);
};

// The system's calls, shared by every endpoint that is given no other.
SocketCalls& systemSocketCalls();

}  // namespace lumivex
