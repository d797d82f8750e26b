// SPDX-License-Identifier: MIT
#include "socketcalls.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>
#include <set>

namespace lumivex {

int SocketCalls::socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }

int SocketCalls::setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return ::setsockopt(fd, level, name, value, length);
}

ssize_t SocketCalls::sendmsg(int fd, const msghdr* message, int flags) { return ::sendmsg(fd, message, flags); }

int SocketCalls::recvmmsg(int fd, mmsghdr* messages, unsigned count, int flags) {
    return ::recvmmsg(fd, messages, count, flags, nullptr);
}

int SocketCalls::getsockname(int fd, sockaddr* address, socklen_t* length) {
    return ::getsockname(fd, address, length);
}

std::vector<int> SocketCalls::broadcastInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    std::set<int> seen;
    std::vector<int> indices;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) {
            continue;
        }
        const int index = static_cast<int>(::if_nametoindex(entry->ifa_name));
        if (index > 0 && seen.insert(index).second) {
            indices.push_back(index);
        }
    }
    return indices;
}

int SocketCalls::interfaceIndex(const char* name) { return static_cast<int>(::if_nametoindex(name)); }

SocketCalls& systemSocketCalls() {
    static SocketCalls calls;
    return calls;
}

}  // namespace lumivex
