// SPDX-License-Identifier: MIT
#include "devicesummary.h"

#include "displaytext.h"
#include "socketaddress.h"

namespace lumivex {

DeviceSummary summarizeDevice(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces) {
    DeviceSummary summary;
    summary.name = decodeDeviceText(table.deviceName(n));
    summary.address = table.deviceAddress(n);
    summary.url = table.deviceUrl(n);
    const Arrival& arrival = table.deviceArrival(n);
    if (const NetworkInterface* arrivedOn = findInterface(interfaces, arrival.interfaceIndex)) {
        summary.interfaceName = arrivedOn->name;
        summary.interfaceNetworks = arrivedOn->networks;
    }
    const Ipv4Address device = table.deviceIpv4(n);
    if (arrival.senderPort != 0) {
        summary.sender = endpointText(arrival.sender, arrival.senderPort);
        summary.senderDiffers = arrival.sender != device;
    }
    summary.reachability = reachabilityOf(device, arrival.interfaceIndex, interfaces);
    summary.answeredMs = arrival.answeredAfter.count();
    return summary;
}

}  // namespace lumivex
