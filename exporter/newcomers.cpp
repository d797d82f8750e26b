// SPDX-License-Identifier: MIT
#include "newcomers.h"

#include <algorithm>
#include <unordered_map>

namespace lumivex {

namespace {

using KnownById = std::unordered_map<std::uint64_t, const KnownDevice*>;

// Maps each known id to its device. The pointers refer into watch.devices() and stay valid only
// while that list is unchanged, i.e. within one take call. If an id occurred twice, emplace would
// keep the first.
KnownById knownById(const WatchCycle& watch) {
    KnownById known;
    known.reserve(watch.devices().size());
    for (const KnownDevice& device : watch.devices()) {
        known.emplace(device.id, &device);
    }
    return known;
}

const KnownDevice* find(const KnownById& known, std::uint64_t id) {
    const auto it = known.find(id);
    return it == known.end() ? nullptr : it->second;
}

// counted(1, "search", "searches") gives "1 search"; a count of 6 gives "6 searches".
std::string counted(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Records the highest id the watch knows now; with an empty watch it stays 0, so every id counts
// as new.
SearchReports::SearchReports(const WatchCycle& watch) : watch_(watch) {
    for (const KnownDevice& device : watch.devices()) {
        lastKnownId_ = std::max(lastKnownId_, device.id);
    }
}

// The sink captures this, so the SearchReports must outlive every call of the sink.
WatchReportSink SearchReports::sink() {
    return [this](const WatchNews& news) { add(news); };
}

// newFound_ counts devices new to the watch. Once it reaches burstMinimum, that device and every
// later new one are kept as ids only. Example: with a minimum of 3, the first two new devices are
// kept as full reports and the third onward as ids. Each report is stamped with the watch's
// lastEnd at the moment it is added, or the epoch if there is none.
void SearchReports::add(const WatchNews& news) {
    const SystemTime at = watch_.status().lastEnd.value_or(SystemTime{});
    const bool isNew = news.kind == WatchEventKind::Found && news.id > lastKnownId_;
    if (isNew && ++newFound_ >= watch_.settings().burstMinimum) {
        gathered_.newInBurst.push_back(news.id);
        return;
    }
    gathered_.reports.push_back({news.kind, news.device, at, news.id});
}

// burstText(5, 2, 1) gives "a burst of 5 unknown devices came and went over 2 searches: 4
// forgotten, 1 stays and is listed". Its callers must pass stayed ≤ found; take does this.
std::string burstText(std::uint64_t found, std::uint64_t searches, std::uint64_t stayed) {
    std::string text = "a burst of " + counted(found, "unknown device", "unknown devices") + " came and went over " +
                       counted(searches, "search", "searches") + ": " + std::to_string(found - stayed) + " forgotten";
    if (stayed > 0) {
        text += ", " + std::to_string(stayed) + (stayed == 1 ? " stays and is listed" : " stay and are listed");
    }
    return text;
}

NewcomerNews Newcomers::take(const WatchCycle& watch, std::vector<WatchReport> reports) {
    return take(watch, GatheredReports{std::move(reports), {}});
}

NewcomerNews Newcomers::take(const WatchCycle& watch, GatheredReports gathered) {
    NewcomerNews news;
    std::vector<WatchReport>& reports = gathered.reports;
    const WatchStatus& status = watch.status();
    // Nothing held, no device awaiting its second search, no burst and nothing found: the reports
    // pass through unchanged, and the id map is never built.
    const bool quiet = held_.empty() && once_.empty() && !status.lastSearchBurst && gathered.newInBurst.empty() &&
                       std::none_of(reports.begin(), reports.end(), [](const WatchReport& r) {
                           return r.kind == WatchEventKind::Found;
                       });
    if (quiet) {
        news.reports = std::move(reports);
        return news;
    }
    const KnownById known = knownById(watch);

    // A device told as found at the previous take and gone from the watch now was heard in one
    // search only; it is reported as forgotten.
    for (const WatchReport& report : once_) {
        if (find(known, report.id) == nullptr) {
            news.forgotten.push_back(report);
        }
    }
    once_.clear();

    // While the burst lasts, held ids whose devices were forgotten are dropped. Each new
    // unconfirmed device is held and counted once; insert's result stops double counting. Other
    // reports pass unless they concern a held id.
    if (status.lastSearchBurst) {
        ++burstSearches_;
        std::erase_if(held_, [&](std::uint64_t id) { return find(known, id) == nullptr; });
        for (const std::uint64_t id : gathered.newInBurst) {
            const KnownDevice* device = find(known, id);
            if (device != nullptr && !device->confirmed) {
                burstFound_ += held_.insert(id).second ? 1 : 0;
            }
        }
        for (WatchReport& report : reports) {
            const KnownDevice* device = find(known, report.id);
            const bool unconfirmed = device != nullptr && !device->confirmed;
            if (report.kind == WatchEventKind::Found && unconfirmed) {
                burstFound_ += held_.insert(report.id).second ? 1 : 0;
            } else if (!held_.contains(report.id)) {
                news.reports.push_back(std::move(report));
            }
        }
        return news;
    }

    // Held ids are skipped here because the loop below reports those still known as found.
    for (WatchReport& report : reports) {
        if (held_.contains(report.id)) {
            continue;  // told below, found
        }
        const KnownDevice* device = find(known, report.id);
        if (report.kind == WatchEventKind::Found && device != nullptr && !device->confirmed) {
            once_.push_back(report);
        }
        news.reports.push_back(std::move(report));
    }
    // The burst is over. Held devices still known are told as found at lastEnd; the summary line
    // is written only when some of the burst's devices were forgotten. The burst state is then
    // cleared for the next one.
    if (burstFound_ > 0) {
        std::uint64_t stayed = 0;
        for (const KnownDevice& device : watch.devices()) {
            if (held_.contains(device.id)) {
                news.reports.push_back(
                    {WatchEventKind::Found, device.device, status.lastEnd.value_or(SystemTime{}), device.id});
                ++stayed;
            }
        }
        if (stayed < burstFound_) {
            news.burst = burstText(burstFound_, burstSearches_, stayed);
        }
        held_.clear();
        burstFound_ = 0;
        burstSearches_ = 0;
    }
    return news;
}

}  // namespace lumivex
