// SPDX-License-Identifier: MIT
#include "events.h"

#include "displaytext.h"
#include "networkinterfaces.h"
#include "processio.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lumivex {

std::string_view eventMessageId(WatchEventKind kind) {
    switch (kind) {
    case WatchEventKind::Found: return FoundMessageId;
    case WatchEventKind::Lost: return LostMessageId;
    case WatchEventKind::Changed: return ChangedMessageId;
    }
    // Any value outside the three kinds falls back to the found ID.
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

// JOURNAL_STREAM holds "device:inode". Standard error counts as the journal only if both numbers
// parse and match what fstat reports; an unset variable, a failed fstat or a bad format each give
// false.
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
    // Lost events go at warning priority, while found and changed go at notice. The temporary
    // behind c_str() lives until the end of this full expression, so the pointer stays valid
    // throughout send.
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
    // A burst carries no device fields and is dated when it is logged.
    send(message, BurstMessageId, LOG_WARNING, "burst", nullptr, std::chrono::system_clock::now());
}

void EventLog::send(const std::string& message, std::string_view messageId, int priority, const char* event,
                    const DeviceFacts* device, SystemTime time) const {
    if (toJournal_) {
        std::vector<std::string> fields{"MESSAGE=" + message,
                                        "MESSAGE_ID=" + std::string(messageId),
                                        "PRIORITY=" + std::to_string(priority),
                                        std::string("LUMIVEX_EVENT=") + event};
        // Device fields are added only when a device is given; the name and interface pass through
        // displayText as in every view.
        if (device != nullptr) {
            fields.push_back("LUMIVEX_DEVICE_NAME=" + displayText(device->name));
            fields.push_back("LUMIVEX_DEVICE_ADDRESS=" + device->address);
            fields.push_back("LUMIVEX_DEVICE_INTERFACE=" + displayText(device->interfaceName));
            fields.push_back("LUMIVEX_DEVICE_REACHABILITY=" + std::string(reachabilityName(device->reachability)));
        }
        // The iovecs point into the strings in `fields`, so `fields` must outlive the call and not
        // change after this loop.
        std::vector<iovec> vectors;
        vectors.reserve(fields.size());
        for (std::string& field : fields) {
            vectors.push_back({field.data(), field.size()});
        }
        // A negative return means the journal refused the entry, so the event still reaches
        // standard error below.
        if (sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size())) >= 0) {
            return;
        }
    }
    writeFully(STDERR_FILENO, stderrLine(time, message));
}

// Adds a line feed only when the message lacks one. Unlike stderrLine, it carries no timestamp.
void EventLog::warn(const std::string& message) const {
    // Standard error reaches the journal too when it is the journal.
    writeFully(STDERR_FILENO, "lumivex-exporter: " + message + (message.ends_with('\n') ? "" : "\n"));
}

}  // namespace lumivex
