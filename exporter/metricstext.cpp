// SPDX-License-Identifier: MIT
#include "metricstext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace lumivex {

namespace {

// Devices per piece: a few kilobytes of text.
constexpr std::size_t DevicesPerPiece = 32;

// Appended after the help text of every family that depends on a search; the leading space
// separates it from the help. The forgotten-devices, search-period and build-info families pass an
// empty string instead.
constexpr std::string_view AsOf = " As of the last finished search; a scrape never starts one.";

enum class Type { Gauge, Counter };

// The time point's distance from its clock's epoch as a double count of seconds, fractions kept:
// 1.5 s past the epoch gives 1.5.
double secondsOf(SystemTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// As the format reads a float: 16 significant digits, shortest form.
void appendValue(std::string& out, double value) {
    // NaN and the infinities are spelled the way the format reads them, since to_chars would write
    // them as "nan" and "inf".
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-Inf" : "+Inf";
    } else {
        // Sixteen significant digits in general form need at most about 24 characters (sign,
        // digits, point, exponent), so 64 leaves room. Trailing zeros are dropped: 0.1 gives
        // "0.1", 1e20 gives "1e+20", 1700000000.5 gives "1700000000.5".
        std::array<char, 64> digits{};
        const auto result =
            std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general, 16);
        out.append(digits.data(), result.ptr);
    }
}

// A label value: backslash, quote and line feed escaped.
void appendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
}

// A help text: backslash and line feed escaped.
void appendHelpText(std::string& out, std::string_view help) {
    // Quotes stay as they are in help text; only label values escape them.
    for (const char c : help) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        default: out += c; break;
        }
    }
}

// Writes two lines, "# HELP name help+asOf" and "# TYPE name gauge" (or "counter"). The second
// help part is escaped like the first and follows it directly.
void appendHead(std::string& out, std::string_view name, std::string_view help, std::string_view asOf, Type type) {
    out += "# HELP ";
    out += name;
    out += ' ';
    appendHelpText(out, help);
    appendHelpText(out, asOf);
    out += "\n# TYPE ";
    out += name;
    out += type == Type::Counter ? " counter\n" : " gauge\n";
}

// Both members are views, so the strings they name must outlive the appendSample call; the device
// labels point into the snapshot, which snapshot_ keeps alive.
struct Label {
    std::string_view name;
    std::string_view value;
};

// The first label gets an empty separator and each later one a comma. Example: lumivex_devices
// with {state, "answering"} and 3 gives `lumivex_devices{state="answering"} 3`; with no labels the
// braces are left out: `name 3`.
void appendSample(std::string& out, std::string_view name, std::initializer_list<Label> labels, double value) {
    out += name;
    if (labels.size() > 0) {
        out += '{';
        const char* separator = "";
        for (const Label& label : labels) {
            out += separator;
            out += label.name;
            out += "=\"";
            appendEscaped(out, label.value);
            out += '"';
            separator = ",";
        }
        out += '}';
    }
    out += ' ';
    appendValue(out, value);
    out += '\n';
}

// For the families with a single series: their head followed by that one sample.
void appendOneValue(std::string& out, std::string_view name, std::string_view help, std::string_view asOf, Type type,
                    double value, std::initializer_list<Label> labels = {}) {
    appendHead(out, name, help, asOf, type);
    appendSample(out, name, labels, value);
}

// The families of one sample per device, in the order they are served.
struct DeviceFamily {
    std::string_view name;
    std::string_view help;
};
// The position in this array is the value of family_ in MetricsText, and appendDeviceSamples picks
// each sample's value by that index: 0 up, 1 last answer, 2 first seen, 3 reachable. Reordering
// the entries means reordering that switch as well.
constexpr std::array<DeviceFamily, 4> DeviceFamilies{{
    {"lumivex_device_up",
     "1 when the device answered the last search or has missed fewer searches in a row than --lost-after, 0 when it "
     "is lost (it stays until --forget-after)."},
    {"lumivex_device_last_answer_timestamp_seconds", "When the device last answered, in seconds since the Unix epoch."},
    {"lumivex_device_first_seen_timestamp_seconds",
     "When this exporter first saw the device, in seconds since the Unix epoch."},
    {"lumivex_device_reachable",
     "1 when the device's address lies in a network of the interface it answered on, so that this host reaches it "
     "directly; 0 when it does not (this host needs an address in its network or a route). No sample when that "
     "cannot be told (address 0.0.0.0, interface gone)."},
}};

}  // namespace

// With a null snapshot the text is empty, because appendNext returns false at once.
MetricsText::MetricsText(std::shared_ptr<const MetricSnapshot> snapshot) : snapshot_(std::move(snapshot)) {}

// Refills pending_ with the next piece whenever the current one is used up, so a piece can span
// several reads. Example: size 4096 and a 10000-byte piece take two full reads; the third copies
// the last 1808 bytes, then fetches the next piece to fill the rest. Fewer than size bytes come
// back only at the end of the text, and a size of 0 also returns 0.
std::size_t MetricsText::read(char* buffer, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        if (offset_ == pending_.size()) {
            pending_.clear();
            offset_ = 0;
            if (!appendNext(pending_)) {
                break;
            }
        }
        const std::size_t part = std::min(size - written, pending_.size() - offset_);
        std::memcpy(buffer + written, pending_.data() + offset_, part);
        offset_ += part;
        written += part;
    }
    return written;
}

// Works as a state machine. family_ 0 to 3 step through the device families in batches, the next
// value writes all the fixed families at once, and that step resets snapshot_, so every later call
// returns false.
bool MetricsText::appendNext(std::string& out) {
    if (!snapshot_) {
        return false;
    }
    if (family_ < static_cast<int>(DeviceFamilies.size())) {
        appendDeviceSamples(out);
    } else {
        appendFixedFamily(out);
    }
    return true;
}

// The head is written only on a family's first batch, when device_ is 0. Example: 70 devices go
// out as devices 0–31 with the head, then 32–63, then 64–69, after which the next family starts.
// With no devices the head is still written with no samples, and the family advances at once.
void MetricsText::appendDeviceSamples(std::string& out) {
    const DeviceFamily& family = DeviceFamilies[static_cast<std::size_t>(family_)];
    const std::vector<DeviceSample>& devices = snapshot_->devices;
    if (device_ == 0) {
        appendHead(out, family.name, family.help, AsOf, Type::Gauge);
    }
    const std::size_t end = std::min(devices.size(), device_ + DevicesPerPiece);
    for (; device_ < end; ++device_) {
        const DeviceSample& device = devices[device_];
        const auto labels = {
            Label{"name", device.name}, Label{"address", device.address}, Label{"interface", device.interfaceName}};
        switch (family_) {
        case 0: appendSample(out, family.name, labels, device.up ? 1 : 0); break;
        case 1: appendSample(out, family.name, labels, device.lastAnswer); break;
        case 2: appendSample(out, family.name, labels, device.firstSeen); break;
        default:
            // An Unknown reachability writes no sample, so a device can lack this series while it
            // has the other three.
            if (device.reachability != Reachability::Unknown) {
                appendSample(out, family.name, labels, device.reachability == Reachability::ThisNetwork ? 1 : 0);
            }
            break;
        }
    }
    // Only after the last device is family_ advanced and device_ reset, so the next family starts
    // with its head.
    if (device_ == devices.size()) {
        ++family_;
        device_ = 0;
    }
}

// The families of the search and the exporter, all in one piece.
void MetricsText::appendFixedFamily(std::string& out) {
    const WatchStatus& status = snapshot_->status;
    appendHead(out,
               "lumivex_devices",
               "Devices known by state: answering (answered the last search), missing (missed fewer searches in a "
               "row than --lost-after), lost (not yet forgotten).",
               AsOf,
               Type::Gauge);
    // Always three samples in this order, one per state, with the label value taken from
    // deviceStateName.
    for (const auto& [state, count] : {std::pair{DeviceState::Answering, status.answering},
                                       std::pair{DeviceState::Missing, status.missing},
                                       std::pair{DeviceState::Lost, status.lost}}) {
        appendSample(out, "lumivex_devices", {{"state", deviceStateName(state)}}, static_cast<double>(count));
    }
    // Until a search has ended there is no lastEnd, and these three families are left out
    // entirely, heads included.
    if (status.lastEnd) {
        appendOneValue(out,
                       "lumivex_search_success",
                       "1 when the last search finished, 0 when it failed (see the log).",
                       AsOf,
                       Type::Gauge,
                       status.lastFailure ? 0 : 1);
        appendOneValue(out,
                       "lumivex_search_last_end_timestamp_seconds",
                       "When the last search ended, in seconds since the Unix epoch.",
                       AsOf,
                       Type::Gauge,
                       secondsOf(*status.lastEnd));
        appendOneValue(out,
                       "lumivex_search_last_duration_seconds",
                       "How long the last search took.",
                       AsOf,
                       Type::Gauge,
                       std::chrono::duration<double>(status.lastDuration).count());
    }
    // Counters are served on every scrape, zero included, so a series exists from the first
    // scrape.
    appendOneValue(out,
                   "lumivex_searches_total",
                   "Searches ended, finished or failed.",
                   AsOf,
                   Type::Counter,
                   static_cast<double>(status.searches));
    appendOneValue(out,
                   "lumivex_search_failures_total",
                   "Searches that failed (the socket refused to send or receive).",
                   AsOf,
                   Type::Counter,
                   static_cast<double>(status.failedSearches));
    appendOneValue(
        out,
        "lumivex_dropped_datagrams_total",
        "Replies the system dropped at the socket, its receive queue full (the repeated requests may make up "
        "for them; see lumivex_device_list_incomplete).",
        AsOf,
        Type::Counter,
        static_cast<double>(status.droppedDatagrams));
    // Served without the AsOf text, unlike the counters above.
    appendHead(out,
               "lumivex_devices_forgotten_total",
               "Devices forgotten, by reason: unconfirmed (heard in one search, or only in a burst of new devices, "
               "then missing), forget_after (lost longer than --forget-after), device_limit (lost, their room taken "
               "by new devices).",
               "",
               Type::Counter);
    for (const auto& [reason, count] : {std::pair{"unconfirmed", status.forgotten.unconfirmed},
                                        std::pair{"forget_after", status.forgotten.forgetAfter},
                                        std::pair{"device_limit", status.forgotten.deviceLimit}}) {
        appendSample(out, "lumivex_devices_forgotten_total", {{"reason", reason}}, static_cast<double>(count));
    }
    appendOneValue(out,
                   "lumivex_device_limit_reached",
                   "1 when more devices answered the last search than the exporter keeps: the list is incomplete.",
                   AsOf,
                   Type::Gauge,
                   status.limitReached ? 1 : 0);
    appendOneValue(out,
                   "lumivex_device_list_incomplete",
                   "1 when the last finished search may have missed devices: the device limit was reached, or the "
                   "system dropped replies and a known device went unheard. 0 when the repeated requests made up "
                   "for the drops.",
                   AsOf,
                   Type::Gauge,
                   snapshot_->deviceListIncomplete ? 1 : 0);
    appendOneValue(out,
                   "lumivex_search_period_seconds",
                   "The time from one search to the next (--watch).",
                   "",
                   Type::Gauge,
                   static_cast<double>(snapshot_->period.count()));
    appendOneValue(out,
                   "lumivex_exporter_build_info",
                   "The exporter's version; always 1.",
                   "",
                   Type::Gauge,
                   1,
                   {{"version", snapshot_->version}});
    // Ends the text: the next appendNext returns false. It also drops this scrape's hold on the
    // snapshot.
    snapshot_.reset();
}

}  // namespace lumivex
