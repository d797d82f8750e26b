// SPDX-License-Identifier: MIT
// IPv4 interfaces and their networks, and what they say about a device:
// whether its web page can be reached from here directly. Reading them from
// the system is interfacelisting.h's.
#pragma once

#include "replyformat.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// One IPv4 address of an interface with its mask: 10.77.1.1/24 stands for
// the network 10.77.1.0/24.
struct InterfaceNetwork {
    Ipv4Address address{};
    Ipv4Address mask{};
};

struct NetworkInterface {
    int index = 0;
    std::string name;
    std::vector<InterfaceNetwork> networks;
    bool up = false;
    bool broadcast = false;  // it can send to a broadcast address
    bool loopback = false;
};

using InterfaceList = std::vector<NetworkInterface>;

// Whether a limited broadcast goes out of the interface: it is up, able to
// broadcast and not loopback.
bool broadcastsOn(const NetworkInterface& networkInterface);

// The indices of the interfaces that a limited broadcast goes out of, in the
// order of the list.
std::vector<int> broadcastInterfaceIndices(const InterfaceList& interfaces);

// nullptr when no interface has that index (it may have gone).
const NetworkInterface* findInterface(const InterfaceList& interfaces, int index);

enum class Reachability {
    ThisNetwork,   // the address lies in a network of the interface it answered on
    OtherNetwork,  // it does not: this computer has no address in the device's network
    Unknown,       // 0.0.0.0, an interface that is not known or has gone
};

// "this-network", "other-network", "unknown".
std::string_view reachabilityName(Reachability reachability);

Reachability reachabilityOf(const Ipv4Address& device, int interfaceIndex, const InterfaceList& interfaces);

bool inNetwork(const Ipv4Address& address, const InterfaceNetwork& network);

// "10.77.1.0/24": the network's first address and prefix length.
std::string networkText(const InterfaceNetwork& network);

// "eth0 (10.0.0.5/24)": the interface's name and its own addresses with
// their prefix lengths.
std::string interfaceAddressesText(const NetworkInterface& networkInterface);

}  // namespace lumivex
