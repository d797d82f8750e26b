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

class Newcomers {
public:
    // What to tell of the search that just ended with these reports.
    NewcomerNews take(const WatchCycle& watch, std::vector<WatchReport> reports);

private:
    std::unordered_set<std::uint64_t> held_;  // ids found in the burst under way, still known
    std::uint64_t burstFound_ = 0;
    std::uint64_t burstSearches_ = 0;
    std::vector<WatchReport> once_;  // found and told outside a burst, not confirmed yet
};

// "a burst of 48211 unknown devices came and went over 6 searches: 48209
// forgotten, 2 stay and are listed".
std::string burstText(std::uint64_t found, std::uint64_t searches, std::uint64_t stayed);

}  // namespace lumivex
