// SPDX-License-Identifier: MIT
#include "clocks.h"

#include <chrono>

namespace lumivex {

// Whole milliseconds on the steady clock, truncated by duration_cast; only the difference between
// two readings means anything.
Millis steadyNow() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

WatchTime watchTimeNow() {
    return {steadyNow(), std::chrono::system_clock::now()};
}

}  // namespace lumivex
