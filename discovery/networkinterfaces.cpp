// SPDX-License-Identifier: MIT
#include "networkinterfaces.h"

#include <algorithm>
#include <bit>

namespace lumivex {

namespace {

bool isZero(const Ipv4Address& address) {
    return std::all_of(address.begin(), address.end(), [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

bool broadcastsOn(const NetworkInterface& networkInterface) {
    return networkInterface.up && networkInterface.broadcast && !networkInterface.loopback;
}

std::vector<int> broadcastInterfaceIndices(const InterfaceList& interfaces) {
    std::vector<int> indices;
    for (const NetworkInterface& candidate : interfaces) {
        if (broadcastsOn(candidate)) {
            indices.push_back(candidate.index);
        }
    }
    return indices;
}

// Returns the first interface with that index. The pointer points into the list, so it is only
// good while the list is unchanged.
const NetworkInterface* findInterface(const InterfaceList& interfaces, int index) {
    const auto found = std::find_if(
        interfaces.begin(), interfaces.end(), [index](const NetworkInterface& known) { return known.index == index; });
    return found != interfaces.end() ? &*found : nullptr;
}

// Unknown, and any value outside the enumerators, both fall through to "unknown".
std::string_view reachabilityName(Reachability reachability) {
    switch (reachability) {
    case Reachability::ThisNetwork: return "this-network";
    case Reachability::OtherNetwork: return "other-network";
    case Reachability::Unknown: break;
    }
    return "unknown";
}

bool inNetwork(const Ipv4Address& address, const InterfaceNetwork& network) {
    for (std::size_t i = 0; i < address.size(); ++i) {
        if ((address[i] & network.mask[i]) != (network.address[i] & network.mask[i])) {
            return false;
        }
    }
    return true;
}

Reachability reachabilityOf(const Ipv4Address& device, int interfaceIndex, const InterfaceList& interfaces) {
    const NetworkInterface* arrivedOn = findInterface(interfaces, interfaceIndex);
    // An interface found but holding no networks gives Unknown, not OtherNetwork: there is nothing
    // to compare the device against.
    if (isZero(device) || arrivedOn == nullptr || arrivedOn->networks.empty()) {
        return Reachability::Unknown;
    }
    // ThisNetwork when any one of the interface's networks holds the device; the other networks
    // are not needed.
    const bool inOne = std::any_of(arrivedOn->networks.begin(),
                                   arrivedOn->networks.end(),
                                   [&device](const InterfaceNetwork& network) { return inNetwork(device, network); });
    return inOne ? Reachability::ThisNetwork : Reachability::OtherNetwork;
}

namespace {

int prefixLength(const Ipv4Address& mask) {
    int prefix = 0;
    for (const std::uint8_t byte : mask) {
        prefix += std::popcount(byte);
    }
    return prefix;
}

}  // namespace

std::string networkText(const InterfaceNetwork& network) {
    Ipv4Address base{};
    for (std::size_t i = 0; i < network.address.size(); ++i) {
        base[i] = network.address[i] & network.mask[i];
    }
    return dottedText(base) + "/" + std::to_string(prefixLength(network.mask));
}

std::string interfaceAddressesText(const NetworkInterface& networkInterface) {
    std::string text = networkInterface.name + " (";
    for (std::size_t n = 0; n < networkInterface.networks.size(); ++n) {
        const InterfaceNetwork& network = networkInterface.networks[n];
        // Here the interface's own address is kept unmasked, unlike networkText. The separator
        // comes before every entry but the first, and an interface with no networks gives "name
        // ()".
        text += (n > 0 ? ", " : "") + dottedText(network.address) + "/" + std::to_string(prefixLength(network.mask));
    }
    return text + ")";
}

}  // namespace lumivex
