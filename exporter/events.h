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
// A device heard in one search only, forgotten at the next.
inline constexpr std::string_view ForgottenMessageId = "5f3a1d0c8e6b4f2a9c7d1e4b6a8f0c23";
// A burst of unknown devices, summed up in one message when it is over.
inline constexpr std::string_view BurstMessageId = "a2e9c4f1b7d34e8a8b6f0d5c3e1a7b94";

std::string_view eventMessageId(WatchEventKind kind);

// "device found: Roof-AP 10.77.1.20 on eth0": the journal's MESSAGE, the
// name as every view shows it.
std::string eventMessage(const WatchReport& report);

// "device forgotten: Roof-AP 10.77.1.20 on eth0 (heard in one search only)".
std::string forgottenMessage(const WatchReport& report);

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
    // A device found before and forgotten, heard in one search only.
    void forgotten(const WatchReport& report) const;
    // A burst of unknown devices that came and went (burstText).
    void burst(const std::string& message) const;
    // A message of the exporter's own (a failed search), at warning priority.
    void warn(const std::string& message) const;

private:
    // The message as a journal entry with these fields, or its line on
    // standard error when it is not the journal (or refuses it).
    void send(const std::string& message, std::string_view messageId, int priority, const char* event,
              const DeviceFacts* device, SystemTime time) const;

    bool toJournal_;
};

}  // namespace lumivex
