// SPDX-License-Identifier: MIT
// The clock the simulator runs on: replies are paced and page clients timed
// out by it. Tests pass their own, so no test waits for real time.
#pragma once

#include "replyschedule.h"

#include <chrono>
#include <functional>

namespace lumivex {

// Reads a monotonic clock.
using PacingClock = std::function<Nanos()>;

inline Nanos steadyNanos() {
    return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace lumivex
