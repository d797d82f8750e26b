// SPDX-License-Identifier: MIT
// Where and when a reply came from: kept beside each stored device, so that
// a user can tell where a device is and whether its page can open.
#pragma once

#include "replyformat.h"

#include <chrono>
#include <cstdint>

namespace lumivex {

// Time on the driver's monotonic clock.
using Millis = std::chrono::milliseconds;

struct Arrival {
    int interfaceIndex = 0;        // the interface the datagram arrived on; 0: not known
    Ipv4Address sender{};          // the address it was sent from
    std::uint16_t senderPort = 0;  // 0 with 0.0.0.0: the sender is not known
    Millis answeredAfter{0};       // read this long after the request was sent
    // Datagrams the system dropped at the socket, its queue being full,
    // since the datagram read before this one.
    std::uint32_t droppedBefore = 0;
};

}  // namespace lumivex
