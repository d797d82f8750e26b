// SPDX-License-Identifier: MIT
// Taking over SIGINT and SIGTERM, and giving them back: the programs' ways
// of being stopped, each written once.
#pragma once

#include <signal.h>

#include <chrono>

namespace lumivex {

// Handles SIGINT and SIGTERM with `handler` (each held back while the
// handler runs for the other), except one that was ignored since the start,
// which stays ignored. Returns the signals now handled.
sigset_t handleStopSignals(void (*handler)(int), int flags);

// Gives each of SIGINT and SIGTERM that `handler` still handles back its
// default action.
void restoreStopSignals(void (*handler)(int));

// Handle, then block: SIGINT and SIGTERM are handled by `handler` and held
// back from now on, so that a stop request waits for a place where the
// program lets it in (ppoll with `before`, sigtimedwait, a section that
// unblocks `handled`) and never falls between two of its checks. One ignored
// since the start is neither handled nor held back: blocked, it would be
// kept pending instead of dropped.
struct HeldStopSignals {
    sigset_t handled;  // the signals handled and now blocked
    sigset_t before;   // the signal mask before, which lets them in
};
HeldStopSignals handleThenBlockStopSignals(void (*handler)(int));

// While one lives, the held-back stop signals of `handled` are let in: their
// handler runs the moment one comes, as while a program searches and has
// nothing half written.
class StopSignalsLetIn {
public:
    explicit StopSignalsLetIn(const sigset_t& handled);
    ~StopSignalsLetIn();
    StopSignalsLetIn(const StopSignalsLetIn&) = delete;
    StopSignalsLetIn& operator=(const StopSignalsLetIn&) = delete;

private:
    const sigset_t& handled_;
};

// Sleeps until the steady clock reaches `until`, without a busy loop, and
// takes a held-back signal of `waited` that comes first or waits already:
// the signal's number, or 0 when none came.
int waitForSignal(const sigset_t& waited, std::chrono::steady_clock::time_point until);
// The same for the stop signals of `handled`: true when one came.
bool waitForStopSignal(const sigset_t& handled, std::chrono::steady_clock::time_point until);

// Async-signal-safe work before a stop signal ends the process, such as
// blanking a progress line.
using TidyUp = void (*)();

// From now on SIGINT and SIGTERM first run `tidyUp`, then end the process as
// they would have, so that the shell still sees death by the signal. A
// signal ignored since the start stays ignored.
void tidyUpThenDie(TidyUp tidyUp);

}  // namespace lumivex
