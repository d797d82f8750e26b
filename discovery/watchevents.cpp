// SPDX-License-Identifier: MIT
#include "watchevents.h"

#include "deviceformats.h"
#include "displaytext.h"

#include <ctime>

namespace lumivex {

std::string_view watchEventName(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Found: return "found";
    case WatchEventKind::Lost: return "lost";
    case WatchEventKind::Changed: return "changed";
    }
    // Any value outside the three kinds falls through to an empty name.
    return "";
}

namespace {

std::string formatTime(SystemTime time, const char* format, bool utc) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    // Both branches write into the local parts. A failed conversion returns an empty string
    // instead of formatting zeroed fields.
    if ((utc ? ::gmtime_r(&seconds, &parts) : ::localtime_r(&seconds, &parts)) == nullptr) {
        return {};
    }
    char text[64];
    // If the text does not fit 64 bytes, strftime returns 0 and the result is empty. The two
    // formats here need 20 and 8 bytes.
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
    // The event name comes from a fixed set and the timestamp is digits and punctuation, so only
    // the device part comes from deviceJson.
    return "{\"event\": \"" + std::string(watchEventName(report.kind)) + "\", \"time\": \"" +
           utcTimestamp(report.time) + "\", \"device\": " + deviceJson(report.device) + "}\n";
}

std::string watchEventText(const WatchReport& report) {
    // Any kind other than Found or Lost is marked '~'.
    const char sign = report.kind == WatchEventKind::Found ? '+' : report.kind == WatchEventKind::Lost ? '-' : '~';
    std::string text =
        localClockTime(report.time) + ' ' + sign + ' ' + displayText(report.device.name) + ' ' + report.device.address;
    // The reachability is appended only for Changed, giving "(other-network)" after the address.
    if (report.kind == WatchEventKind::Changed) {
        text += " (" + std::string(reachabilityName(report.device.reachability)) + ")";
    }
    return text + "\n";
}

}  // namespace lumivex
