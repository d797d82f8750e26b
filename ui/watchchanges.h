// SPDX-License-Identifier: MIT
// What the watch's taking of a search's answers (or the user's search, or
// its start) changed, by its ids, as the list of devices applies it: the
// watch's reports, and what it forgot and found missing beside them.
#pragma once

#include "devicerow.h"
#include "networkinterfaces.h"
#include "watchcycle.h"

#include <cstdint>
#include <functional>
#include <vector>

// What a watched search changed, by the watch's ids, as the list applies it.
struct WatchChanges {
    struct Answered {
        RowFacts facts;  // as the watch has them now
        lumivex::SystemTime lastAnswered{};
    };
    struct Returned {
        std::uint64_t id = 0;
        lumivex::Arrival arrival;  // of its last reply
        lumivex::SystemTime lastAnswered{};
    };
    struct Lost {
        std::uint64_t id = 0;
        lumivex::SystemTime since{};
    };
    lumivex::InterfaceList interfaces;  // the facts are read against these
    // Found (a new row), or answering with other facts.
    std::vector<Answered> answered;
    // Found again as it was (lost before, or answered during the search):
    // only its state and last answer change.
    std::vector<Returned> returned;
    std::vector<Lost> lost;
    // Missed the search but not lost yet: the last answer stays.
    std::vector<std::uint64_t> missed;
    // No longer known: the row goes.
    std::vector<std::uint64_t> forgotten;
    // Every other device answered the search, which ended then.
    lumivex::SystemTime end{};
};

// Lets the watch take answers (`take` hands the sink it is given to
// searchEnded or restart) and gathers what changed; `tell` also hears each
// report. The devices forgotten are those known before that the watch no
// longer knows: it keeps its devices' order, and new ones come last.
WatchChanges watchChangesOf(const lumivex::WatchCycle& watch, lumivex::SystemTime end,
                            const lumivex::InterfaceList& interfaces,
                            const std::function<void(const lumivex::WatchReportSink&)>& take,
                            const lumivex::WatchReportSink& tell = {});
