// SPDX-License-Identifier: MIT
#include "socket.h"

#include <unistd.h>

namespace lumivex {

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // The old descriptor moves into a temporary that closes it at the end of this scope. A
        // self-move changes nothing.
        Socket old(release());
        fd_ = other.release();
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// After this the destructor closes nothing; the caller owns the descriptor.
int Socket::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace lumivex
