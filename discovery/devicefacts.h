// SPDX-License-Identifier: MIT
// One stored device as every part tells it: the window's rows, tooltip and
// Properties, the command-line tool's lines, JSON and CSV, and a watch,
// which compares it from one search to the next.
#pragma once

#include "arrival.h"
#include "compactrecord.h"
#include "devicetable.h"
#include "networkinterfaces.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {

// Time on the wall clock: what events and last answers are dated with.
using SystemTime = std::chrono::system_clock::time_point;

struct DeviceFacts {
    // Together who the device is: the name's stored bytes (not decoded:
    // displayText() shows them) and the dotted address.
    std::string name;
    std::string address;
    std::string url;  // empty: the address cannot be the device's own
    // The stored record (every filled field), and where and when its reply
    // came, as the table kept them.
    CompactRecord record;
    Arrival arrival;
    std::string interfaceName;                        // empty: not known, or gone since
    std::vector<InterfaceNetwork> interfaceNetworks;  // the networks that interface has
    std::optional<std::string> sender;                // "10.77.1.2:10001"; none when not known
    bool senderDiffers = false;                       // the reply came from another address than the device's own
    Reachability reachability = Reachability::Unknown;
    long long answeredMs = 0;  // after the request was sent
};

// A device as its reply and its arrival tell it, read against the interfaces.
DeviceFacts deviceFacts(const CompactRecord& record, const Arrival& arrival, const InterfaceList& interfaces);
// Device n of the table, read against the interfaces.
DeviceFacts deviceFacts(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces);

// The address the reply came from; none when not known.
std::optional<Ipv4Address> senderAddress(const DeviceFacts& device);

// What a watch compares. The time of answer and the sender's port are left
// out: they differ on every search (each one waits anew, and a device may
// answer from any port), so they would make every device look changed.
bool sameDevice(const DeviceFacts& a, const DeviceFacts& b);  // name bytes and address
// The same device with the same record, interface name, sender's address
// when known, and reachability.
bool sameProperties(const DeviceFacts& a, const DeviceFacts& b);

enum class WatchEventKind { Found, Lost, Changed };

// What a watch tells after one search.
struct WatchReport {
    WatchEventKind kind;
    DeviceFacts device;    // as last seen
    SystemTime time{};     // when it was seen so: the end of the search that told it
    std::uint64_t id = 0;  // the device's in the watch that told it (KnownDevice::id)
};

}  // namespace lumivex
