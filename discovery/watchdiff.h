// SPDX-License-Identifier: MIT
// What --watch reports: how the devices of one search differ from those of
// the search before it.
#pragma once

#include "deviceformats.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lumivex {

// One device of a search, reduced to what tells it apart from one search to
// the next. The time of answer and the sender's port are left out: they
// differ on every search (each one waits anew, and a device may answer from
// any port), so they would make every device look changed.
struct WatchedDevice {
    // Together who the device is: the name's stored bytes and the dotted address.
    std::string name;
    std::string address;
    // The rest, compared to tell "changed": every filled field (type and the
    // stored value bytes), the interface name, the sender's address when
    // known, and the reachability.
    std::vector<std::pair<int, std::string>> fields;
    std::string interfaceName;
    std::optional<Ipv4Address> sender;
    Reachability reachability = Reachability::Unknown;
    // The device as deviceJson shows it, for the event.
    std::string json;
};

bool sameDevice(const WatchedDevice& a, const WatchedDevice& b);      // name and address
bool sameProperties(const WatchedDevice& a, const WatchedDevice& b);  // everything compared

// The devices of a finished search, in device order.
std::vector<WatchedDevice> watchedDevices(const DeviceTable& table, const InterfaceList& interfaces);

enum class WatchEventKind { Found, Lost, Changed };

struct WatchEvent {
    WatchEventKind kind;
    // Into the current search's devices for Found and Changed, into the
    // previous search's for Lost.
    std::size_t index;

    bool operator==(const WatchEvent&) const = default;
};

// Found and changed devices in the current search's order, then lost ones in
// the previous search's order. Devices are paired by name and address; when
// several share both (their other fields differ), an unchanged one pairs
// with its equal first, whatever their order, and the rest pair in order.
std::vector<WatchEvent> diffSearches(std::span<const WatchedDevice> previous, std::span<const WatchedDevice> current);

// "found", "lost", "changed".
std::string_view watchEventName(WatchEventKind kind);

// {"event": "found", "device": {...}} and a line feed, the device as deviceJson has it.
std::string watchEventLine(const WatchEvent& event, std::span<const WatchedDevice> previous,
                           std::span<const WatchedDevice> current);

}  // namespace lumivex
