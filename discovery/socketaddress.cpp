// SPDX-License-Identifier: MIT
#include "socketaddress.h"

#include <arpa/inet.h>

namespace lumivex {

sockaddr_in socketAddress(const Ipv4Address& address, std::uint16_t port) {
    // Zero-initialised so the padding is zero. The port is put into network byte order with htons.
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    socket.sin_port = htons(port);
    socket.sin_addr.s_addr = networkOrder(address);
    return socket;
}

std::string endpointText(const sockaddr_in& endpoint) {
    // Port and address are turned back from network order before being written.
    return endpointText(fromNetworkOrder(endpoint.sin_addr.s_addr), ntohs(endpoint.sin_port));
}

}  // namespace lumivex
