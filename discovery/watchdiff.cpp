// SPDX-License-Identifier: MIT
#include "watchdiff.h"

#include "displaytext.h"

#include <ctime>

namespace lumivex {

// Identity is only the name and the address: a device whose record, interface or reachability
// differs but whose name and address match is still the same device, so it can be reported as
// changed rather than as lost and found.
bool sameDevice(const WatchedDevice& a, const WatchedDevice& b) {
    return a.name == b.name && a.address == b.address;
}

// True implies sameDevice. The arrival and interfaceIndex are not compared, so a new answer time
// or sender port alone never counts as a change.
bool sameProperties(const WatchedDevice& a, const WatchedDevice& b) {
    return sameDevice(a, b) && a.record == b.record && a.interfaceName == b.interfaceName && a.sender == b.sender &&
           a.reachability == b.reachability;
}

WatchedDevice watchedDevice(const DeviceTable& table, std::size_t n, const InterfaceList& interfaces) {
    WatchedDevice device;
    device.name = table.deviceName(n);
    device.address = table.deviceAddress(n);
    device.record = table.device(n);
    device.arrival = table.deviceArrival(n);
    // The index is kept apart from the name so the device still records where it answered after
    // that interface leaves the list.
    device.interfaceIndex = device.arrival.interfaceIndex;
    // When the index is 0 or not in the list, interfaceName stays empty. That empty name takes
    // part in sameProperties, so an interface going away shows up as a change.
    if (const NetworkInterface* arrivedOn = findInterface(interfaces, device.interfaceIndex)) {
        device.interfaceName = arrivedOn->name;
    }
    // A sender port of 0 means no sender was recorded, so the optional stays empty rather than
    // holding an unset address.
    if (device.arrival.senderPort != 0) {
        device.sender = device.arrival.sender;
    }
    device.reachability = reachabilityOf(table.deviceIpv4(n), device.interfaceIndex, interfaces);
    return device;
}

std::string deviceJson(const WatchedDevice& device) {
    // The summary is built with an empty third argument. Its interface and reachability are then
    // replaced by the values captured when the device was seen, not values read now.
    DeviceSummary summary = summarizeDevice(device.record, device.arrival, {});
    summary.interfaceName = device.interfaceName;
    summary.reachability = device.reachability;
    return deviceJson(summary, device.record);
}

std::string_view watchEventName(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Found: return "found";
    case WatchEventKind::Lost: return "lost";
    case WatchEventKind::Changed: return "changed";
    }
    // Reached only for a value outside the three kinds; it yields an empty name.
    return "";
}

namespace {

std::string formatTime(SystemTime time, const char* format, bool utc) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    // The _r variants fill the local parts rather than shared static storage. If the conversion
    // fails, the result is an empty string.
    if ((utc ? ::gmtime_r(&seconds, &parts) : ::localtime_r(&seconds, &parts)) == nullptr) {
        return {};
    }
    char text[64];
    // strftime returns 0 when the text would not fit in 64 bytes, which also gives an empty
    // string. "2026-12-13T14:02:03Z" needs 20 bytes and "14:02:03" needs 8.
    const std::size_t length = std::strftime(text, sizeof text, format, &parts);
    return {text, length};
}

}  // namespace

std::string utcTimestamp(SystemTime time) {
    return formatTime(time, "%Y-%m-%dT%H:%M:%SZ", true);
}

std::string localClockTime(SystemTime time) {
    return formatTime(time, "%H:%M:%S", false);
}

std::string watchEventLine(const WatchReport& report) {
    return "{\"event\": \"" + std::string(watchEventName(report.kind)) + "\", \"time\": \"" +
           utcTimestamp(report.time) + "\", \"device\": " + deviceJson(report.device) + "}\n";
}

std::string watchEventText(const WatchReport& report) {
    // Found gives '+', Lost gives '-', and every other kind, Changed included, gives '~'.
    const char sign = report.kind == WatchEventKind::Found ? '+' : report.kind == WatchEventKind::Lost ? '-' : '~';
    std::string text =
        localClockTime(report.time) + ' ' + sign + ' ' + displayText(report.device.name) + ' ' + report.device.address;
    if (report.kind == WatchEventKind::Changed) {
        text += " (" + std::string(reachabilityName(report.device.reachability)) + ")";
    }
    return text + "\n";
}

}  // namespace lumivex
