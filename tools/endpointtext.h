// SPDX-License-Identifier: MIT
// The IPv4 endpoints of the simulator's sockets, as its log and callers show them.
#pragma once

#include "socketaddress.h"

#include <netinet/in.h>

#include <cstdint>

namespace lumivex {

// What the socket is bound to: its own choice when it was bound to port 0.
sockaddr_in localEndpointOf(int fd);
std::uint16_t localPortOf(int fd);

}  // namespace lumivex
