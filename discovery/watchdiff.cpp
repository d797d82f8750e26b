// SPDX-License-Identifier: MIT
#include "watchdiff.h"

#include "devicesummary.h"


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
        if (summary.sender) {
            device.sender = table.deviceArrival(n).sender;
        }
        device.reachability = summary.reachability;
        device.json = deviceJson(table, n, interfaces);
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<WatchEvent> diffSearches(std::span<const WatchedDevice> previous, std::span<const WatchedDevice> current) {
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::size_t> partner(current.size(), None);  // index into previous
    std::vector<bool> taken(previous.size(), false);
    const auto pair = [&](auto matches) {
        for (std::size_t c = 0; c < current.size(); ++c) {
            for (std::size_t p = 0; p < previous.size() && partner[c] == None; ++p) {
                if (!taken[p] && matches(previous[p], current[c])) {
                    partner[c] = p;
                    taken[p] = true;
                }
            }
        }
    };
    pair(sameProperties);
    pair(sameDevice);

    std::vector<WatchEvent> events;
    for (std::size_t c = 0; c < current.size(); ++c) {
        if (partner[c] == None) {
            events.push_back({WatchEventKind::Found, c});
        } else if (!sameProperties(previous[partner[c]], current[c])) {
            events.push_back({WatchEventKind::Changed, c});
        }
    }
    for (std::size_t p = 0; p < previous.size(); ++p) {
        if (!taken[p]) {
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

std::string watchEventLine(const WatchEvent& event, std::span<const WatchedDevice> previous,
                           std::span<const WatchedDevice> current) {
    const WatchedDevice& device = event.kind == WatchEventKind::Lost ? previous[event.index] : current[event.index];
    return "{\"event\": \"" + std::string(watchEventName(event.kind)) + "\", \"device\": " + device.json + "}\n";
}

}  // namespace lumivex
