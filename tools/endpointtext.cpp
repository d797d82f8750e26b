// SPDX-License-Identifier: MIT
#include "endpointtext.h"

#include "ipv4address.h"

#include <sys/socket.h>

namespace lumivex {

std::string endpointText(const sockaddr_in& endpoint) {
    return dottedText(fromNetworkOrder(endpoint.sin_addr.s_addr)) + ':' + std::to_string(ntohs(endpoint.sin_port));
}

sockaddr_in localEndpointOf(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return local;
}

std::uint16_t localPortOf(int fd) {
    return ntohs(localEndpointOf(fd).sin_port);
}

}  // namespace lumivex
