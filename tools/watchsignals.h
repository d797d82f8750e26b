// SPDX-License-Identifier: MIT
// How SIGINT and SIGTERM end lumivex-discover --watch: with status 0, as the
// normal end of a watch, never in the middle of a line of output.
#pragma once

#include "stopsignalhandling.h"

#include <signal.h>

#include <chrono>
#include <string_view>

namespace lumivex {

class WatchSignals {
public:
    // Takes over SIGINT and SIGTERM (a signal ignored since the start stays
    // ignored) and holds them back for the rest of the process: one waits
    // until waitUntil() takes it or a Searching lets it in. Nothing lets them
    // in when the watch ends otherwise, so that a late signal cannot turn a
    // failed watch into a success.
    WatchSignals();
    WatchSignals(const WatchSignals&) = delete;
    WatchSignals& operator=(const WatchSignals&) = delete;

    // While one lives, a search runs and prints nothing: a stop signal blanks
    // the progress line and ends the process with 0 at once, instead of
    // waiting up to the end of the search.
    class Searching : private StopSignalsLetIn {
    public:
        explicit Searching(const WatchSignals& signals) : StopSignalsLetIn(signals.handled_) {}
    };

    // Sleeps until the steady clock reaches `until`; true when a stop signal
    // came first (or was already waiting), without a busy loop.
    bool waitUntil(std::chrono::steady_clock::time_point until) const;

    // Writes the lines to fd one whole line at a time, waiting for room
    // before each with the stop signals let in, so that a reader that stops
    // reading cannot keep a stop signal from ending the watch, and no line is
    // ever cut: 0, or the errno of the write that failed.
    int writeLines(int fd, std::string_view lines) const;

private:
    sigset_t handled_;
};

}  // namespace lumivex
