// SPDX-License-Identifier: MIT
#include "interfacelisting.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace lumivex {

namespace {

// Lists the IPv4 interfaces from getifaddrs, merging the per-address entries of each interface by
// index into one NetworkInterface that holds all its networks.
Ipv4Address ipv4Of(const sockaddr* address) {
    Ipv4Address bytes{};
    // Any other family, or no address, gives 0.0.0.0.
    if (address != nullptr && address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(bytes.data(), &in->sin_addr.s_addr, bytes.size());
    }
    return bytes;
}

}  // namespace

InterfaceList listNetworkInterfaces() {
    ifaddrs* list = nullptr;
    // A failed listing looks the same as a computer with no IPv4 interface.
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    // Frees the list on every return path, including one by exception.
    std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    InterfaceList interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        const int index = static_cast<int>(::if_nametoindex(entry->ifa_name));
        // if_nametoindex gives 0 for a name it cannot resolve, and such entries are skipped.
        if (index <= 0) {
            continue;
        }
        // An interface with several IPv4 addresses appears once per address, and its flags are
        // those of its first entry.
        auto found = std::find_if(interfaces.begin(), interfaces.end(), [index](const NetworkInterface& known) {
            return known.index == index;
        });
        if (found == interfaces.end()) {
            const unsigned flags = entry->ifa_flags;
            interfaces.push_back(NetworkInterface{index,
                                                  entry->ifa_name,
                                                  {},
                                                  (flags & IFF_UP) != 0,
                                                  (flags & IFF_BROADCAST) != 0,
                                                  (flags & IFF_LOOPBACK) != 0});
            found = interfaces.end() - 1;
        }
        // A null netmask also becomes 0.0.0.0.
        found->networks.push_back(InterfaceNetwork{ipv4Of(entry->ifa_addr), ipv4Of(entry->ifa_netmask)});
    }
    return interfaces;
}

}  // namespace lumivex
