// SPDX-License-Identifier: MIT
// Taking over SIGINT and SIGTERM, and giving them back.
#pragma once

#include <signal.h>

namespace lumivex {

// Handles SIGINT and SIGTERM with `handler` (each held back while the
// handler runs for the other), except one that was ignored since the start,
// which stays ignored. Returns the signals now handled.
sigset_t handleStopSignals(void (*handler)(int), int flags);

// Gives each of SIGINT and SIGTERM that `handler` still handles back its
// default action.
void restoreStopSignals(void (*handler)(int));

}  // namespace lumivex
