// SPDX-License-Identifier: MIT
// What a watch tells, as text: the events (found, lost, changed) as the
// command-line tool prints them, and the dates they carry.
#pragma once

#include "devicefacts.h"
#include "deviceformats.h"

#include <string>
#include <string_view>

namespace lumivex {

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
