// SPDX-License-Identifier: MIT
#include "socketcalls.h"

#include "interfacelisting.h"

#include <net/if.h>

namespace lumivex {

int SocketCalls::socket(int domain, int type, int protocol) {
    return ::socket(domain, type, protocol);
}

int SocketCalls::setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return ::setsockopt(fd, level, name, value, length);
}

int SocketCalls::getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    return ::getsockopt(fd, level, name, value, length);
}

ssize_t SocketCalls::sendmsg(int fd, const msghdr* message, int flags) {
    return ::sendmsg(fd, message, flags);
}

int SocketCalls::recvmmsg(int fd, mmsghdr* messages, unsigned count, int flags) {
    // A null timeout means the call waits for no time limit of its own; how it blocks depends on
    // the socket's flags.
    return ::recvmmsg(fd, messages, count, flags, nullptr);
}

int SocketCalls::getsockname(int fd, sockaddr* address, socklen_t* length) {
    return ::getsockname(fd, address, length);
}

InterfaceList SocketCalls::networkInterfaces() {
    return listNetworkInterfaces();
}

std::vector<int> SocketCalls::broadcastInterfaces() {
    // Lists the interfaces anew on each call, so the answer follows interfaces that come and go.
    // It also goes through the virtual networkInterfaces, which a test may replace.
    return broadcastInterfaceIndices(networkInterfaces());
}

int SocketCalls::interfaceIndex(const char* name) {
    // if_nametoindex gives 0 for an unknown name, which callers treat as no interface.
    return static_cast<int>(::if_nametoindex(name));
}

SocketCalls& systemSocketCalls() {
    // A function-local static, built on the first call; C++ makes that construction happen once
    // even across threads.
    static SocketCalls calls;
    return calls;
}

}  // namespace lumivex
