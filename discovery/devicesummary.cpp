// SPDX-License-Identifier: MIT
#include "devicesummary.h"

#include "displaytext.h"
#include "socketaddress.h"

namespace lumivex {

// Holds the same facts as deviceFacts, but the name is decoded here, the address and url come from
// the record's own accessors, and neither the record nor the arrival is kept.
DeviceSummary summarizeDevice(const CompactRecord& record, const Arrival& arrival, const InterfaceList& interfaces) {
    DeviceSummary summary;
    summary.name = decodeDeviceText(record.deviceName());
    summary.address = record.deviceAddress();
    summary.url = record.deviceUrl();
    if (const NetworkInterface* arrivedOn = findInterface(interfaces, arrival.interfaceIndex)) {
        summary.interfaceName = arrivedOn->name;
        summary.interfaceNetworks = arrivedOn->networks;
    }
    const Ipv4Address device = record.deviceIpv4();
    // A sender port of 0 means the sender is not known, so sender stays empty and senderDiffers
    // stays false.
    if (arrival.senderPort != 0) {
        summary.sender = endpointText(arrival.sender, arrival.senderPort);
        summary.senderDiffers = arrival.sender != device;
    }
    // Reachability is judged from the address the record carries, not from the sender's address.
    summary.reachability = reachabilityOf(device, arrival.interfaceIndex, interfaces);
    summary.answeredMs = arrival.answeredAfter.count();
    return summary;
}

DeviceSummary summarizeDevice(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces) {
    return summarizeDevice(table.device(n), table.deviceArrival(n), interfaces);
}

}  // namespace lumivex
