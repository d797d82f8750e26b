// SPDX-License-Identifier: MIT
// Where the exporter tells of found, lost and changed devices: the systemd
// journal, with a MESSAGE_ID of each kind and the device's name, address and
// interface as fields, or plain lines on standard error when standard error
// is not the journal.
#pragma once

#include "watchevents.h"

#include <string>
#include <string_view>

namespace lumivex {

// `journalctl MESSAGE_ID=...` lists the events of one kind.
inline constexpr std::string_view FoundMessageId = "6c4ebf293d7e4a578084e2ed25f2fd47";
inline constexpr std::string_view LostMessageId = "bec686d4ba9b42149090381c202dc096";
inline constexpr std::string_view ChangedMessageId = "c7587b0678ac45df89456be88f27e33f";

std::string_view eventMessageId(WatchEventKind kind);

// "device found: Roof-AP 10.77.1.20 on eth0": the journal's MESSAGE, the
// name as every view shows it.
std::string eventMessage(const WatchReport& report);

// "2026-12-13T14:02:03Z lumivex-exporter: device found: Roof-AP 10.77.1.20 on
// eth0" and a line feed: the line on standard error.
std::string eventLine(const WatchReport& report);

// True when standard error is the journal's stream (JOURNAL_STREAM names
// its device and inode, as systemd sets it for a service).
bool standardErrorIsJournal();

class EventLog {
public:
    // toJournal: send each event with sd_journal_send; else a line on stderr.
    explicit EventLog(bool toJournal) : toJournal_(toJournal) {}
    void report(const WatchReport& report) const;
    // A message of the exporter's own (a failed search), at warning priority.
    void warn(const std::string& message) const;

private:
    bool toJournal_;
};

}  // namespace lumivex
