// SPDX-License-Identifier: MIT
// When each reply of one answer goes out, counted from the start of the answer.
#pragma once

#include <chrono>
#include <cstddef>

namespace lumivex {

using Nanos = std::chrono::nanoseconds;

// The replies are spread evenly over the spread: reply index of count goes at
// index * spread / count, so the first one goes at once and the gap between
// two is spread / count. A spread of 0 sends them all at once. Each offset is
// computed from the start, so rounding never adds up over a long answer.
Nanos replyOffset(std::size_t index, std::size_t count, Nanos spread);

}  // namespace lumivex
