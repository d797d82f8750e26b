// SPDX-License-Identifier: MIT
// The IPv4 endpoints of the simulator's sockets, as its log and callers show them.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace lumivex {

// "address:port", e.g. "127.0.0.1:10001".
std::string endpointText(const sockaddr_in& endpoint);

// What the socket is bound to: its own choice when it was bound to port 0.
sockaddr_in localEndpointOf(int fd);
std::uint16_t localPortOf(int fd);

}  // namespace lumivex
