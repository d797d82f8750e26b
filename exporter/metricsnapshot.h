// SPDX-License-Identifier: MIT
// What a scrape serves: what the last finished search and the watch know,
// taken whole by the watch's thread after each search into an immutable
// snapshot that the web server's threads only read, writing its text for each
// scrape.
#pragma once

#include "watchcycle.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// One device as the metrics tell it: its labels (unique in a snapshot) and values.
struct DeviceSample {
    std::string name;
    std::string address;
    std::string interfaceName;
    bool up = true;
    double lastAnswer = 0;  // seconds since the Unix epoch
    double firstSeen = 0;
    Reachability reachability = Reachability::Unknown;
};

// What one scrape serves, compact: its text is written from it a piece at a
// time on the web server's thread, so that the exporter keeps one small copy
// of what it serves, not a series object per sample nor the whole text.
struct MetricSnapshot {
    std::vector<DeviceSample> devices;
    WatchStatus status;
    // The last finished search may have missed devices: more answered than
    // the watch keeps, or the system dropped replies while a known device
    // went unheard. Drops that the repeated requests made up for (every
    // known device heard) are no cause.
    bool deviceListIncomplete = false;
    std::string version;
    std::chrono::seconds period{0};
};

// A device's text as a label value: valid UTF-8 (bytes that are not are
// read as Latin-1, so each stays visible), with the characters that are
// never shown raw (controls, line feeds, bidirectional marks) replaced by
// U+FFFD, as every view of the program shows a name. Quotes and backslashes
// stay; the text format's writer escapes them.
std::string labelText(std::string_view bytes);

// The watch as it is now, for an exporter of this version searching every
// `period`. Devices in the order they became known; two devices whose labels
// would be the same (names that differ only in characters not shown raw) are
// told apart by the hexadecimal bytes of the name appended to the altered
// one's name label, and two with the same name (cut at a zero byte) by a
// hash of their records.
MetricSnapshot buildSnapshot(const WatchCycle& cycle, std::string_view version, std::chrono::seconds period);

// The snapshot in the text exposition format, whole (MetricsText serves it
// a piece at a time).
std::string renderSnapshot(const MetricSnapshot& snapshot);

// What the web server's threads serve: the snapshot last published, never
// anything of the watch itself. publish() swaps the whole snapshot; a scrape
// under way keeps the one it started with.
class SnapshotStore {
public:
    explicit SnapshotStore(std::shared_ptr<const MetricSnapshot> first);
    void publish(std::shared_ptr<const MetricSnapshot> snapshot);
    std::shared_ptr<const MetricSnapshot> current() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const MetricSnapshot> snapshot_;
};

}  // namespace lumivex
