// SPDX-License-Identifier: MIT
#include "endpointtext.h"

#include <sys/socket.h>

namespace lumivex {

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
