// SPDX-License-Identifier: MIT
#include "socketerrortext.h"

#include <cstring>

namespace lumivex {

bool noSocketCouldBeHad(const SocketError& error) {
    // Only a failure of the socket call itself counts; a failing poll or send is told by its
    // number.
    return error.call() == "socket";
}

std::string systemDescription(int errnum) {
    std::string description = std::strerror(errnum);
    // The empty check guards back(); a description already ending in '.' gets no second one.
    if (!description.empty() && description.back() != '.') {
        description += '.';
    }
    return description;
}

std::string socketErrorText(const SocketError& error) {
    if (noSocketCouldBeHad(error)) {
        return "Cannot allocate socket.";
    }
    return "Socket Error # " + std::to_string(error.errorNumber()) + "\n" + systemDescription(error.errorNumber());
}

}  // namespace lumivex
