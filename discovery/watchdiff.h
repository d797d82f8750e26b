// SPDX-License-Identifier: MIT
// What --watch reports: how the devices of one search differ from those of
// the search before it.
#pragma once

#include "deviceformats.h"

#include <cstddef>
#include <cstdint>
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
    // The interface it answered on (0: not known): one whose name is no
    // longer known has gone since.
    int interfaceIndex = 0;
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
std::string watchEventLine(WatchEventKind kind, const WatchedDevice& device);
std::string watchEventLine(const WatchEvent& event, std::span<const WatchedDevice> previous,
                           std::span<const WatchedDevice> current);

// "+ Roof-AP 10.77.1.20", "- Barn 10.77.1.21", "~ Roof-AP 10.77.1.20
// (other-network)" and a line feed: found, lost, changed (with the
// reachability it has now), the name shown as the list shows it.
std::string watchEventText(WatchEventKind kind, const WatchedDevice& device);

// A device is "lost" only after it has been missing from this many searches
// in a row: on Wi-Fi a device may miss one search by chance.
inline constexpr int DefaultLostAfter = 2;
inline constexpr int MaxLostAfter = 10;

// The periods a watch may search at, in seconds. A search takes about 2 s:
// one that took longer than the period is followed by the next one a period
// after it ended.
inline constexpr std::uint32_t MinWatchSeconds = 1;
inline constexpr std::uint32_t MaxWatchSeconds = 86400;

// What a watch tells after one search.
struct WatchReport {
    WatchEventKind kind;
    WatchedDevice device;  // as last seen; for Lost, as it was last seen
};

// The devices a watch knows, across searches. A device is found when it
// first answers, changed when it answers with other facts, lost once it has
// missed lostAfter searches in a row (then it is forgotten), and found again
// when it answers after that. A device that answered on an interface that
// has gone since is not taken as an answer: it will be lost, not first
// changed to no interface.
class DeviceWatch {
public:
    explicit DeviceWatch(int lostAfter = DefaultLostAfter);

    // The devices of a finished search, in device order; returns what
    // changed: found and changed ones in that order, then lost ones.
    std::vector<WatchReport> searchFinished(std::vector<WatchedDevice> current);

    // The devices known now, each with the searches it has missed in a row.
    struct Known {
        WatchedDevice device;
        int missed = 0;
    };
    const std::vector<Known>& known() const { return known_; }

private:
    int lostAfter_;
    std::vector<Known> known_;
};

}  // namespace lumivex
