// SPDX-License-Identifier: MIT
// What a watch tells: a device as a watch compares it from one search to the
// next, and the events (found, lost, changed) as the command-line tool
// prints them.
#pragma once

#include "arrival.h"
#include "compactrecord.h"
#include "deviceformats.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// Time on the wall clock: what events and last answers are dated with.
using SystemTime = std::chrono::system_clock::time_point;

// One device of a search, reduced to what tells it apart from one search to
// the next. The time of answer and the sender's port are left out of the
// comparison: they differ on every search (each one waits anew, and a
// device may answer from any port), so they would make every device look
// changed.
struct WatchedDevice {
    // Together who the device is: the name's stored bytes and the dotted address.
    std::string name;
    std::string address;
    // The rest, compared to tell "changed": the stored record (every filled
    // field), the interface name, the sender's address when known, and the
    // reachability.
    CompactRecord record;
    std::string interfaceName;
    std::optional<Ipv4Address> sender;
    Reachability reachability = Reachability::Unknown;
    // Where and when its reply came, as the table kept it.
    Arrival arrival;
    // The interface it answered on (0: not known): one whose name is no
    // longer known has gone since.
    int interfaceIndex = 0;
};

bool sameDevice(const WatchedDevice& a, const WatchedDevice& b);      // name and address
bool sameProperties(const WatchedDevice& a, const WatchedDevice& b);  // everything compared

// Device n of a finished search, read against the interfaces.
WatchedDevice watchedDevice(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces);

// The device as deviceJson shows a device of a table: with the interface
// and reachability it had when it was seen.
std::string deviceJson(const WatchedDevice& device);

enum class WatchEventKind { Found, Lost, Changed };

// What a watch tells after one search.
struct WatchReport {
    WatchEventKind kind;
    WatchedDevice device;  // as last seen
    SystemTime time{};     // when it was seen so: the end of the search that told it
    std::uint64_t id = 0;  // the device's in the watch that told it (KnownDevice::id)
};

// "found", "lost", "changed".
std::string_view watchEventName(WatchEventKind kind);

// "2026-12-13T14:02:03Z": RFC 3339, UTC, whole seconds.
std::string utcTimestamp(SystemTime time);
// "14:02:03" on the local clock.
std::string localClockTime(SystemTime time);

// {"event": "found", "time": "2026-12-13T14:02:03Z", "device": {...}} and a
// line feed, the device as deviceJson has it.
std::string watchEventLine(const WatchReport& report);

// "14:02:03 + Roof-AP 10.77.1.20", "14:02:08 - Barn 10.77.1.21",
// "14:02:13 ~ Roof-AP 10.77.1.20 (other-network)" and a line feed: found,
// lost, changed (with the reachability it has now), at the local time it was
// seen, the name shown as the list shows it.
std::string watchEventText(const WatchReport& report);

}  // namespace lumivex
