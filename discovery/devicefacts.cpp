// SPDX-License-Identifier: MIT
#include "devicefacts.h"

namespace lumivex {

DeviceFacts deviceFacts(const CompactRecord& record, const Arrival& arrival, const InterfaceList& interfaces) {
    DeviceFacts facts;
    const Ipv4Address device = record.deviceIpv4();
    facts.name = record.deviceName();
    facts.address = dottedText(device);
    facts.url = deviceUrlOf(device, facts.address);
    facts.record = record;
    facts.arrival = arrival;
    // When the arrival's interface index is not in the list, interfaceName and interfaceNetworks
    // stay empty.
    if (const NetworkInterface* arrivedOn = findInterface(interfaces, arrival.interfaceIndex)) {
        facts.interfaceName = arrivedOn->name;
        facts.interfaceNetworks = arrivedOn->networks;
    }
    // A sender port of 0 marks the sender as not known, so sender stays empty and senderDiffers
    // stays false; senderAddress reads the same rule.
    if (arrival.senderPort != 0) {
        facts.sender = endpointText(arrival.sender, arrival.senderPort);
        // Compares the address the reply came from with the address the record itself carries.
        facts.senderDiffers = arrival.sender != device;
    }
    facts.reachability = reachabilityOf(device, arrival.interfaceIndex, interfaces);
    facts.answeredMs = arrival.answeredAfter.count();
    return facts;
}

DeviceFacts deviceFacts(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces) {
    return deviceFacts(table.device(n), table.deviceArrival(n), interfaces);
}

std::optional<Ipv4Address> senderAddress(const DeviceFacts& device) {
    if (device.arrival.senderPort == 0) {
        return std::nullopt;
    }
    return device.arrival.sender;
}

bool sameDevice(const DeviceFacts& a, const DeviceFacts& b) {
    // The name bytes are compared raw, before any decoding.
    return a.name == b.name && a.address == b.address;
}

bool sameProperties(const DeviceFacts& a, const DeviceFacts& b) {
    // Compares senderAddress rather than the sender text, so a new port alone is no change;
    // answeredMs, interfaceNetworks and the rest of arrival are left out.
    return sameDevice(a, b) && a.record == b.record && a.interfaceName == b.interfaceName &&
           senderAddress(a) == senderAddress(b) && a.reachability == b.reachability;
}

}  // namespace lumivex
