// SPDX-License-Identifier: MIT
// The clocks the drivers read: the core reads none, and is told the time.
#pragma once

#include "arrival.h"
#include "watchcycle.h"

namespace lumivex {

// Now on the monotonic clock a run is measured on.
Millis steadyNow();

// The moment now, on both clocks: what drivers tell a watch.
WatchTime watchTimeNow();

}  // namespace lumivex
