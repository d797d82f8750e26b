// SPDX-License-Identifier: MIT
#include "metricsnapshot.h"

#include "deviceformats.h"
#include "displaytext.h"
#include "hashing.h"
#include "metricstext.h"
#include "networkinterfaces.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace lumivex {

namespace {

double secondsSinceEpoch(SystemTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

struct DeviceLabels {
    std::string name;
    std::string address;
    std::string interfaceName;
};

using LabelKey = std::tuple<std::string_view, std::string_view, std::string_view>;

// Which of the labels are shared with another.
std::vector<bool> clashes(const std::vector<DeviceLabels>& labels) {
    std::map<LabelKey, int> uses;
    for (const DeviceLabels& entry : labels) {
        ++uses[{entry.name, entry.address, entry.interfaceName}];
    }
    std::vector<bool> clash(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        clash[i] = uses[{labels[i].name, labels[i].address, labels[i].interfaceName}] > 1;
    }
    return clash;
}

// FNV-1a of the stored record, as eight hexadecimal digits.
std::string recordTag(const CompactRecord& record) {
    const std::uint32_t hash = fnv1a32(record.bytes());
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(hash >> (24 - 8 * i));
    }
    return hexBytes(bytes);
}

// The labels of each device, in the order of devices(): unique, or none
// (std::nullopt) for a device that no label tells apart from an earlier one.
std::vector<std::optional<DeviceLabels>> deviceLabels(const std::vector<KnownDevice>& devices) {
    std::vector<DeviceLabels> labels;
    labels.reserve(devices.size());
    for (const KnownDevice& known : devices) {
        labels.push_back(
            {labelText(known.device.name), labelText(known.device.address), labelText(known.device.interfaceName)});
    }
    // Names made alike by the characters not shown raw: the altered ones get their bytes.
    std::vector<bool> clash = clashes(labels);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (clash[i] && labels[i].name != devices[i].device.name) {
            labels[i].name += " [" + hexBytes(devices[i].device.name) + "]";
        }
    }
    // The same name and address from records that differ beyond the name
    // (a name cut at a zero byte): the record tells them apart.
    clash = clashes(labels);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (clash[i]) {
            labels[i].name += " [record " + recordTag(devices[i].device.record) + "]";
        }
    }
    std::vector<std::optional<DeviceLabels>> unique(labels.begin(), labels.end());
    std::set<LabelKey> seen;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!seen.insert({labels[i].name, labels[i].address, labels[i].interfaceName}).second) {
            unique[i].reset();
        }
    }
    return unique;
}

// Known devices that went unheard in the search tell that dropped replies
// may have been theirs; a new device whose replies were all dropped cannot
// be told from no device. One lost before is no cause: a dead device would
// keep the list "incomplete" until it is forgotten.
bool deviceListIncomplete(const WatchStatus& status) {
    return status.limitReached || (status.lastSearchDropped > 0 && status.lastSearchUnheard > 0);
}

}  // namespace

std::string labelText(std::string_view bytes) {
    return displayText(bytes);
}

MetricSnapshot buildSnapshot(const WatchCycle& cycle, std::string_view version, std::chrono::seconds period) {
    const std::vector<KnownDevice>& devices = cycle.devices();
    std::vector<std::optional<DeviceLabels>> labels = deviceLabels(devices);
    MetricSnapshot snapshot;
    snapshot.status = cycle.status();
    snapshot.deviceListIncomplete = deviceListIncomplete(snapshot.status);
    snapshot.version = std::string(version);
    snapshot.period = period;
    snapshot.devices.reserve(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (!labels[i]) {
            continue;
        }
        const KnownDevice& known = devices[i];
        snapshot.devices.push_back({std::move(labels[i]->name),
                                    std::move(labels[i]->address),
                                    std::move(labels[i]->interfaceName),
                                    known.state != DeviceState::Lost,
                                    secondsSinceEpoch(known.lastAnswered),
                                    secondsSinceEpoch(known.firstAnswered),
                                    known.device.reachability});
    }
    return snapshot;
}

std::string renderSnapshot(const MetricSnapshot& snapshot) {
    MetricsText text(std::make_shared<const MetricSnapshot>(snapshot));
    std::string out;
    while (text.appendNext(out)) {}
    return out;
}

SnapshotStore::SnapshotStore(std::shared_ptr<const MetricSnapshot> first) : snapshot_(std::move(first)) {}

void SnapshotStore::publish(std::shared_ptr<const MetricSnapshot> snapshot) {
    const std::lock_guard lock(mutex_);
    snapshot_.swap(snapshot);
    // The old one is released here, after the lock, by `snapshot`'s destructor.
}

std::shared_ptr<const MetricSnapshot> SnapshotStore::current() const {
    const std::lock_guard lock(mutex_);
    return snapshot_;
}

}  // namespace lumivex
