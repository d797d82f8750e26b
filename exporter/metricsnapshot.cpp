// SPDX-License-Identifier: MIT
#include "metricsnapshot.h"

#include "deviceformats.h"
#include "displaytext.h"
#include "hashing.h"
#include "networkinterfaces.h"

#include <prometheus/text_serializer.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

namespace lumivex {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

double secondsSinceEpoch(SystemTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

ClientMetric gaugeSample(double value, std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric metric;
    metric.label = std::move(labels);
    metric.gauge.value = value;
    return metric;
}

ClientMetric counterSample(double value) {
    ClientMetric metric;
    metric.counter.value = value;
    return metric;
}

MetricFamily family(std::string name, std::string help, MetricType type) {
    MetricFamily result;
    result.name = std::move(name);
    result.help = std::move(help);
    result.type = type;
    return result;
}

// A family of one value: a gauge's or a counter's, by its type.
MetricFamily oneValue(std::string name, std::string help, MetricType type, double value,
                      std::vector<ClientMetric::Label> labels = {}) {
    MetricFamily result = family(std::move(name), std::move(help), type);
    result.metric.push_back(type == MetricType::Counter ? counterSample(value) : gaugeSample(value));
    result.metric.back().label = std::move(labels);
    return result;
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

}  // namespace

std::string labelText(std::string_view bytes) {
    return displayText(bytes);
}

MetricSnapshot buildSnapshot(const WatchCycle& cycle, std::string_view version, std::chrono::seconds period) {
    const std::vector<KnownDevice>& devices = cycle.devices();
    std::vector<std::optional<DeviceLabels>> labels = deviceLabels(devices);
    MetricSnapshot snapshot;
    snapshot.status = cycle.status();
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

std::vector<prometheus::MetricFamily> metricFamilies(const MetricSnapshot& snapshot) {
    const WatchStatus& status = snapshot.status;
    const std::vector<DeviceSample>& devices = snapshot.devices;
    const std::string asOf = " As of the last finished search; a scrape never starts one.";

    MetricFamily up = family("lumivex_device_up",
                             "1 when the device answered the last search or has missed fewer searches in a row than "
                             "--lost-after, 0 when it is lost (it stays until --forget-after)." +
                                 asOf,
                             MetricType::Gauge);
    MetricFamily lastAnswer = family("lumivex_device_last_answer_timestamp_seconds",
                                     "When the device last answered, in seconds since the Unix epoch." + asOf,
                                     MetricType::Gauge);
    MetricFamily firstSeen = family("lumivex_device_first_seen_timestamp_seconds",
                                    "When this exporter first saw the device, in seconds since the Unix epoch." + asOf,
                                    MetricType::Gauge);
    MetricFamily reachable =
        family("lumivex_device_reachable",
               "1 when the device's address lies in a network of the interface it answered on, so that this host "
               "reaches it directly; 0 when it does not (this host needs an address in its network or a route). "
               "No sample when that cannot be told (address 0.0.0.0, interface gone)." +
                   asOf,
               MetricType::Gauge);
    up.metric.reserve(devices.size());
    lastAnswer.metric.reserve(devices.size());
    firstSeen.metric.reserve(devices.size());
    reachable.metric.reserve(devices.size());
    for (const DeviceSample& device : devices) {
        std::vector<ClientMetric::Label> deviceLabelSet{
            {"name", device.name}, {"address", device.address}, {"interface", device.interfaceName}};
        up.metric.push_back(gaugeSample(device.up ? 1 : 0, deviceLabelSet));
        lastAnswer.metric.push_back(gaugeSample(device.lastAnswer, deviceLabelSet));
        firstSeen.metric.push_back(gaugeSample(device.firstSeen, deviceLabelSet));
        if (device.reachability != Reachability::Unknown) {
            reachable.metric.push_back(
                gaugeSample(device.reachability == Reachability::ThisNetwork ? 1 : 0, std::move(deviceLabelSet)));
        }
    }

    std::vector<prometheus::MetricFamily> families;
    families.push_back(std::move(up));
    families.push_back(std::move(lastAnswer));
    families.push_back(std::move(firstSeen));
    families.push_back(std::move(reachable));
    MetricFamily counts = family("lumivex_devices",
                                 "Devices known by state: answering (answered the last search), missing (missed "
                                 "fewer searches in a row than --lost-after), lost (not yet forgotten)." +
                                     asOf,
                                 MetricType::Gauge);
    for (const auto& [state, count] : {std::pair{lumivex::DeviceState::Answering, status.answering},
                                       std::pair{lumivex::DeviceState::Missing, status.missing},
                                       std::pair{lumivex::DeviceState::Lost, status.lost}}) {
        counts.metric.push_back(
            gaugeSample(static_cast<double>(count), {{"state", std::string(lumivex::deviceStateName(state))}}));
    }
    families.push_back(std::move(counts));

    if (status.lastEnd) {
        families.push_back(oneValue("lumivex_search_success",
                                    "1 when the last search finished, 0 when it failed (see the log)." + asOf,
                                    MetricType::Gauge,
                                    status.lastFailure ? 0 : 1));
        families.push_back(oneValue("lumivex_search_last_end_timestamp_seconds",
                                    "When the last search ended, in seconds since the Unix epoch." + asOf,
                                    MetricType::Gauge,
                                    secondsSinceEpoch(*status.lastEnd)));
        families.push_back(oneValue("lumivex_search_last_duration_seconds",
                                    "How long the last search took." + asOf,
                                    MetricType::Gauge,
                                    std::chrono::duration<double>(status.lastDuration).count()));
    }
    families.push_back(oneValue("lumivex_searches_total",
                                "Searches ended, finished or failed." + asOf,
                                MetricType::Counter,
                                static_cast<double>(status.searches)));
    families.push_back(oneValue("lumivex_search_failures_total",
                                "Searches that failed (the socket refused to send or receive)." + asOf,
                                MetricType::Counter,
                                static_cast<double>(status.failedSearches)));
    families.push_back(oneValue("lumivex_dropped_datagrams_total",
                                "Replies the system dropped at the socket, its receive queue full: the list may "
                                "lack devices." +
                                    asOf,
                                MetricType::Counter,
                                static_cast<double>(status.droppedDatagrams)));
    families.push_back(oneValue("lumivex_device_limit_reached",
                                "1 when more devices answered the last search than the exporter keeps: the list is "
                                "incomplete." +
                                    asOf,
                                MetricType::Gauge,
                                status.limitReached ? 1 : 0));
    families.push_back(oneValue("lumivex_search_period_seconds",
                                "The time from one search to the next (--watch).",
                                MetricType::Gauge,
                                static_cast<double>(snapshot.period.count())));
    families.push_back(oneValue("lumivex_exporter_build_info",
                                "The exporter's version; always 1.",
                                MetricType::Gauge,
                                1,
                                {{"version", snapshot.version}}));
    return families;
}

std::string renderFamilies(const std::vector<prometheus::MetricFamily>& families) {
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, families);
    return out.str();
}

std::string renderSnapshot(const MetricSnapshot& snapshot) {
    return renderFamilies(metricFamilies(snapshot));
}
SnapshotCollectable::SnapshotCollectable(std::shared_ptr<const MetricSnapshot> first) : snapshot_(std::move(first)) {}

void SnapshotCollectable::publish(std::shared_ptr<const MetricSnapshot> snapshot) {
    const std::lock_guard lock(mutex_);
    snapshot_.swap(snapshot);
    // The old one is released here, after the lock, by `snapshot`'s destructor.
}

std::shared_ptr<const MetricSnapshot> SnapshotCollectable::current() const {
    const std::lock_guard lock(mutex_);
    return snapshot_;
}

std::vector<prometheus::MetricFamily> SnapshotCollectable::Collect() const {
    const std::shared_ptr<const MetricSnapshot> snapshot = current();
    return snapshot ? metricFamilies(*snapshot) : std::vector<prometheus::MetricFamily>{};
}

}  // namespace lumivex
