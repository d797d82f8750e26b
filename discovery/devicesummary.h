// SPDX-License-Identifier: MIT
// One stored device as every output shows it: the window's tooltip and
// Properties, the command-line tool's lines, JSON and CSV.
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {

struct DeviceSummary {
    std::string name;                                 // decoded as UTF-8 (showableText() makes it safe to show)
    std::string address;                              // dotted
    std::string url;                                  // empty: the address cannot be the device's own
    std::string interfaceName;                        // empty: not known
    std::vector<InterfaceNetwork> interfaceNetworks;  // the networks that interface has
    std::optional<std::string> sender;                // "10.77.1.2:10001"; none when not known
    bool senderDiffers = false;                       // the reply came from another address than the device's own
    Reachability reachability = Reachability::Unknown;
    long long answeredMs = 0;  // after the request was sent
};

// A device as its reply and its arrival tell it, read against the interfaces.
DeviceSummary summarizeDevice(const CompactRecord& record, const Arrival& arrival, const InterfaceList& interfaces);
// Device n of the table, read against the interfaces as they are now.
DeviceSummary summarizeDevice(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces);

}  // namespace lumivex
