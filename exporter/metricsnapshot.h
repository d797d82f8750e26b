// SPDX-License-Identifier: MIT
// What a scrape serves: what the last finished search and the watch know,
// taken whole by the watch's thread after each search into an immutable
// snapshot that the web server's threads only read, turning it into metric
// families for each scrape.
#pragma once

#include "watchcycle.h"

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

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

// What one scrape serves, compact: the families are made from it on the web
// server's thread for each scrape and freed after it, so that the exporter
// keeps one small copy of what it serves, not a family per series.
struct MetricSnapshot {
    std::vector<DeviceSample> devices;
    WatchStatus status;
    std::string version;
    std::chrono::seconds period{0};
};

// A device's text as a label value: valid UTF-8 (bytes that are not are
// read as Latin-1, so each stays visible), with the characters that are
// never shown raw (controls, line feeds, bidirectional marks) replaced by
// U+FFFD, as every view of the program shows a name. Quotes and backslashes
// stay; the text format's serializer escapes them.
std::string labelText(std::string_view bytes);

// The watch as it is now, for an exporter of this version searching every
// `period`. Devices in the order they became known; two devices whose labels
// would be the same (names that differ only in characters not shown raw) are
// told apart by the hexadecimal bytes of the name appended to the altered
// one's name label, and two with the same name (cut at a zero byte) by a
// hash of their records.
MetricSnapshot buildSnapshot(const WatchCycle& cycle, std::string_view version, std::chrono::seconds period);

// The metric families of the snapshot, as prometheus-cpp serializes them.
std::vector<prometheus::MetricFamily> metricFamilies(const MetricSnapshot& snapshot);

// The families in the text exposition format, as a scrape gets them.
std::string renderFamilies(const std::vector<prometheus::MetricFamily>& families);
std::string renderSnapshot(const MetricSnapshot& snapshot);

// What the web server's threads collect: the snapshot last published, never
// anything of the watch itself. publish() swaps the whole snapshot.
class SnapshotCollectable : public prometheus::Collectable {
public:
    explicit SnapshotCollectable(std::shared_ptr<const MetricSnapshot> first);
    void publish(std::shared_ptr<const MetricSnapshot> snapshot);
    std::shared_ptr<const MetricSnapshot> current() const;
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const MetricSnapshot> snapshot_;
};

}  // namespace lumivex
