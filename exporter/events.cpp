// SPDX-License-Identifier: MIT
#include "events.h"

#include "displaytext.h"
#include "networkinterfaces.h"
#include "processio.h"

#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace lumivex {

std::string_view eventMessageId(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Found: return FoundMessageId;
    case WatchEventKind::Lost: return LostMessageId;
    case WatchEventKind::Changed: return ChangedMessageId;
    }
    return FoundMessageId;
}

std::string eventMessage(const WatchReport& report) {
    std::string text = "device " + std::string(watchEventName(report.kind)) + ": " + displayText(report.device.name) +
                       " " + report.device.address;
    if (!report.device.interfaceName.empty()) {
        text += " on " + displayText(report.device.interfaceName);
    }
    if (report.kind == WatchEventKind::Changed) {
        text += " (" + std::string(reachabilityName(report.device.reachability)) + ")";
    }
    return text;
}

std::string eventLine(const WatchReport& report) {
    return utcTimestamp(report.time) + " lumivex-exporter: " + eventMessage(report) + "\n";
}

bool standardErrorIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) {
        return false;
    }
    struct stat status {};
    if (::fstat(STDERR_FILENO, &status) != 0) {
        return false;
    }
    unsigned long long device = 0;
    unsigned long long inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2) {
        return false;
    }
    return device == static_cast<unsigned long long>(status.st_dev) &&
           inode == static_cast<unsigned long long>(status.st_ino);
}

void EventLog::report(const WatchReport& report) const {
    if (!toJournal_) {
        writeFully(STDERR_FILENO, eventLine(report));
        return;
    }
    const std::string message = eventMessage(report);
    const std::string messageId(eventMessageId(report.kind));
    const std::string name = displayText(report.device.name);
    const std::string interfaceName = displayText(report.device.interfaceName);
    const int priority = report.kind == WatchEventKind::Lost ? LOG_WARNING : LOG_NOTICE;
    const int status = sd_journal_send("MESSAGE=%s",
                                       message.c_str(),
                                       "MESSAGE_ID=%s",
                                       messageId.c_str(),
                                       "PRIORITY=%d",
                                       priority,
                                       "LUMIVEX_EVENT=%s",
                                       std::string(watchEventName(report.kind)).c_str(),
                                       "LUMIVEX_DEVICE_NAME=%s",
                                       name.c_str(),
                                       "LUMIVEX_DEVICE_ADDRESS=%s",
                                       report.device.address.c_str(),
                                       "LUMIVEX_DEVICE_INTERFACE=%s",
                                       interfaceName.c_str(),
                                       "LUMIVEX_DEVICE_REACHABILITY=%s",
                                       std::string(reachabilityName(report.device.reachability)).c_str(),
                                       nullptr);
    if (status < 0) {
        writeFully(STDERR_FILENO, eventLine(report));
    }
}

void EventLog::warn(const std::string& message) const {
    // Standard error reaches the journal too when it is the journal.
    writeFully(STDERR_FILENO, "lumivex-exporter: " + message + (message.ends_with('\n') ? "" : "\n"));
}

}  // namespace lumivex
