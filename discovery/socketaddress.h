// SPDX-License-Identifier: MIT
// IPv4 socket addresses: the one way a sockaddr_in is filled, and the one
// way an address and a port are written, "192.168.1.20:10001".
#pragma once

#include "ipv4address.h"

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace lumivex {

// The socket address of bind, sendto and sendmsg for this address and port.
sockaddr_in socketAddress(const Ipv4Address& address, std::uint16_t port);

// "address:port" of a socket address; endpointText (ipv4address.h) writes it.
std::string endpointText(const sockaddr_in& endpoint);

}  // namespace lumivex
