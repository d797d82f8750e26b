// SPDX-License-Identifier: MIT
// What the exporter's log tells of devices new to the watch. A burst of new
// devices (a flood of forged names, say) would write a line per device, tens
// of thousands a minute: their found lines are held back until a device
// answers a search after the burst, and the ones that never do are summed up
// in one line when the burst is over. A device found outside a burst that is
// forgotten at its next search (heard once only) gets a line saying so, so
// that no found line is left without its end.
#pragma once

#include "watchcycle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumivex {

struct NewcomerNews {
    std::vector<WatchReport> reports;    // to tell one by one, in this order
    std::vector<WatchReport> forgotten;  // found before, heard in one search only and forgotten since
    std::optional<std::string> burst;    // "a burst of ... came and went ..."
};

// A search's reports as SearchReports gathers them: whole, but for a
// burst's devices new to the watch, which are ids alone.
struct GatheredReports {
    std::vector<WatchReport> reports;
    std::vector<std::uint64_t> newInBurst;
};

class Newcomers {
public:
    // What to tell of the search that just ended with these reports.
    NewcomerNews take(const WatchCycle& watch, std::vector<WatchReport> reports);
    NewcomerNews take(const WatchCycle& watch, GatheredReports gathered);

private:
    std::unordered_set<std::uint64_t> held_;  // ids found in the burst under way, still known
    std::uint64_t burstFound_ = 0;
    std::uint64_t burstSearches_ = 0;
    std::vector<WatchReport> once_;  // found and told outside a burst, not confirmed yet
};

// Gathers a search's reports for Newcomers::take as the watch tells them
// (runWatchStepTelling). Once the search has told the watch's burst minimum
// of devices new to it, it is a burst, whose new devices take() holds by id
// alone: they are kept as ids, not as reports, whose facts for a flood of
// 65,536 forged names would come to some 50 MB at the search's end, on top
// of the watch's own.
class SearchReports {
public:
    // Made before the search: a device new to the watch gets an id above
    // every id it knows now.
    explicit SearchReports(const WatchCycle& watch);

    WatchReportSink sink();
    GatheredReports take() { return std::move(gathered_); }

private:
    void add(const WatchNews& news);

    const WatchCycle& watch_;
    std::uint64_t lastKnownId_ = 0;
    std::size_t newFound_ = 0;
    GatheredReports gathered_;
};

// "a burst of 48211 unknown devices came and went over 6 searches: 48209
// forgotten, 2 stay and are listed".
std::string burstText(std::uint64_t found, std::uint64_t searches, std::uint64_t stayed);

}  // namespace lumivex
