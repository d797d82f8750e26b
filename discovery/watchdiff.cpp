// SPDX-License-Identifier: MIT
#include "watchdiff.h"

#include "devicesummary.h"
#include "displaytext.h"

#include <algorithm>

namespace lumivex {

bool sameDevice(const WatchedDevice& a, const WatchedDevice& b) {
    return a.name == b.name && a.address == b.address;
}

bool sameProperties(const WatchedDevice& a, const WatchedDevice& b) {
    return sameDevice(a, b) && a.fields == b.fields && a.interfaceName == b.interfaceName && a.sender == b.sender &&
           a.reachability == b.reachability;
}

std::vector<WatchedDevice> watchedDevices(const DeviceTable& table, const InterfaceList& interfaces) {
    std::vector<WatchedDevice> devices;
    devices.reserve(table.count());
    for (std::size_t n = 0; n < table.count(); ++n) {
        const DeviceSummary summary = summarizeDevice(table, n, interfaces);
        WatchedDevice device;
        device.name = table.deviceName(n);
        device.address = summary.address;
        for (const StoredField& field : table.deviceFields(n)) {
            device.fields.emplace_back(field.type, std::string(field.value.begin(), field.value.end()));
        }
        device.interfaceName = summary.interfaceName;
        device.interfaceIndex = table.deviceArrival(n).interfaceIndex;
        if (summary.sender) {
            device.sender = table.deviceArrival(n).sender;
        }
        device.reachability = summary.reachability;
        device.json = deviceJson(table, n, interfaces);
        devices.push_back(std::move(device));
    }
    return devices;
}

namespace {

constexpr std::size_t Unpaired = static_cast<std::size_t>(-1);

// For each current device, the index of the previous device it is (Unpaired
// when none): an unchanged one pairs with its equal first, the rest by name
// and address in order.
std::vector<std::size_t> pairSearches(std::span<const WatchedDevice> previous, std::span<const WatchedDevice> current) {
    std::vector<std::size_t> partner(current.size(), Unpaired);
    std::vector<bool> taken(previous.size(), false);
    const auto pair = [&](auto matches) {
        for (std::size_t c = 0; c < current.size(); ++c) {
            for (std::size_t p = 0; p < previous.size() && partner[c] == Unpaired; ++p) {
                if (!taken[p] && matches(previous[p], current[c])) {
                    partner[c] = p;
                    taken[p] = true;
                }
            }
        }
    };
    pair(sameProperties);
    pair(sameDevice);
    return partner;
}

}  // namespace

std::vector<WatchEvent> diffSearches(std::span<const WatchedDevice> previous, std::span<const WatchedDevice> current) {
    const std::vector<std::size_t> partner = pairSearches(previous, current);
    std::vector<bool> answered(previous.size(), false);
    std::vector<WatchEvent> events;
    for (std::size_t c = 0; c < current.size(); ++c) {
        if (partner[c] == Unpaired) {
            events.push_back({WatchEventKind::Found, c});
            continue;
        }
        answered[partner[c]] = true;
        if (!sameProperties(previous[partner[c]], current[c])) {
            events.push_back({WatchEventKind::Changed, c});
        }
    }
    for (std::size_t p = 0; p < previous.size(); ++p) {
        if (!answered[p]) {
            events.push_back({WatchEventKind::Lost, p});
        }
    }
    return events;
}

std::string_view watchEventName(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Found: return "found";
    case WatchEventKind::Lost: return "lost";
    case WatchEventKind::Changed: return "changed";
    }
    return "";
}

std::string watchEventLine(WatchEventKind kind, const WatchedDevice& device) {
    return "{\"event\": \"" + std::string(watchEventName(kind)) + "\", \"device\": " + device.json + "}\n";
}

std::string watchEventLine(const WatchEvent& event, std::span<const WatchedDevice> previous,
                           std::span<const WatchedDevice> current) {
    return watchEventLine(event.kind,
                          event.kind == WatchEventKind::Lost ? previous[event.index] : current[event.index]);
}

std::string watchEventText(WatchEventKind kind, const WatchedDevice& device) {
    const char sign = kind == WatchEventKind::Found ? '+' : kind == WatchEventKind::Lost ? '-' : '~';
    std::string text = std::string(1, sign) + ' ' + displayText(device.name) + ' ' + device.address;
    if (kind == WatchEventKind::Changed) {
        text += " (" + std::string(reachabilityName(device.reachability)) + ")";
    }
    return text + "\n";
}

DeviceWatch::DeviceWatch(int lostAfter) : lostAfter_(std::max(lostAfter, 1)) {}

std::vector<WatchReport> DeviceWatch::searchFinished(std::vector<WatchedDevice> current) {
    // An answer on an interface that has gone since is no answer to go by.
    std::erase_if(
        current, [](const WatchedDevice& device) { return device.interfaceIndex > 0 && device.interfaceName.empty(); });
    std::vector<WatchedDevice> previous;
    previous.reserve(known_.size());
    for (const Known& entry : known_) {
        previous.push_back(entry.device);
    }
    const std::vector<std::size_t> partner = pairSearches(previous, current);
    std::vector<bool> answered(known_.size(), false);
    std::vector<Known> next;
    next.reserve(current.size() + known_.size());
    std::vector<WatchReport> reports;
    for (std::size_t c = 0; c < current.size(); ++c) {
        if (partner[c] == Unpaired) {
            reports.push_back({WatchEventKind::Found, current[c]});
        } else {
            answered[partner[c]] = true;
            if (!sameProperties(previous[partner[c]], current[c])) {
                reports.push_back({WatchEventKind::Changed, current[c]});
            }
        }
        next.push_back({std::move(current[c]), 0});
    }
    for (std::size_t p = 0; p < known_.size(); ++p) {
        if (answered[p]) {
            continue;
        }
        Known& entry = known_[p];
        if (++entry.missed >= lostAfter_) {
            reports.push_back({WatchEventKind::Lost, std::move(entry.device)});
        } else {
            next.push_back(std::move(entry));
        }
    }
    known_ = std::move(next);
    return reports;
}

}  // namespace lumivex
