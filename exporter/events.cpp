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

namespace {

std::string deviceText(const DeviceFacts& device) {
    std::string text = displayText(device.name) + " " + device.address;
    if (!device.interfaceName.empty()) {
        text += " on " + displayText(device.interfaceName);
    }
    return text;
}

std::string stderrLine(SystemTime time, const std::string& message) {
    return utcTimestamp(time) + " lumivex-exporter: " + message + "\n";
}

}  // namespace

std::string eventMessage(const WatchReport& report) {
    std::string text = "device " + std::string(watchEventName(report.kind)) + ": " + deviceText(report.device);
    if (report.kind == WatchEventKind::Changed) {
        text += " (" + std::string(reachabilityName(report.device.reachability)) + ")";
    }
    return text;
}

std::string forgottenMessage(const WatchReport& report) {
    return "device forgotten: " + deviceText(report.device) + " (heard in one search only)";
}

std::string eventLine(const WatchReport& report) {
    return stderrLine(report.time, eventMessage(report));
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
    send(eventMessage(report),
         eventMessageId(report.kind),
         report.kind == WatchEventKind::Lost ? LOG_WARNING : LOG_NOTICE,
         std::string(watchEventName(report.kind)).c_str(),
         &report.device,
         report.time);
}

void EventLog::forgotten(const WatchReport& report) const {
    send(forgottenMessage(report), ForgottenMessageId, LOG_NOTICE, "forgotten", &report.device, report.time);
}

void EventLog::burst(const std::string& message) const {
    send(message, BurstMessageId, LOG_WARNING, "burst", nullptr, std::chrono::system_clock::now());
}

void EventLog::send(const std::string& message, std::string_view messageId, int priority, const char* event,
                    const DeviceFacts* device, SystemTime time) const {
    if (toJournal_) {
        const std::string id(messageId);
        int status = 0;
        if (device != nullptr) {
            const std::string name = displayText(device->name);
            const std::string interfaceName = displayText(device->interfaceName);
            status = sd_journal_send("MESSAGE=%s",
                                     message.c_str(),
                                     "MESSAGE_ID=%s",
                                     id.c_str(),
                                     "PRIORITY=%d",
                                     priority,
                                     "LUMIVEX_EVENT=%s",
                                     event,
                                     "LUMIVEX_DEVICE_NAME=%s",
                                     name.c_str(),
                                     "LUMIVEX_DEVICE_ADDRESS=%s",
                                     device->address.c_str(),
                                     "LUMIVEX_DEVICE_INTERFACE=%s",
                                     interfaceName.c_str(),
                                     "LUMIVEX_DEVICE_REACHABILITY=%s",
                                     std::string(reachabilityName(device->reachability)).c_str(),
                                     nullptr);
        } else {
            status = sd_journal_send("MESSAGE=%s",
                                     message.c_str(),
                                     "MESSAGE_ID=%s",
                                     id.c_str(),
                                     "PRIORITY=%d",
                                     priority,
                                     "LUMIVEX_EVENT=%s",
                                     event,
                                     nullptr);
        }
        if (status >= 0) {
            return;
        }
    }
    writeFully(STDERR_FILENO, stderrLine(time, message));
}

void EventLog::warn(const std::string& message) const {
    // Standard error reaches the journal too when it is the journal.
    writeFully(STDERR_FILENO, "lumivex-exporter: " + message + (message.ends_with('\n') ? "" : "\n"));
}

}  // namespace lumivex
