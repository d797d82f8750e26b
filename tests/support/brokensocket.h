// SPDX-License-Identifier: MIT
// Puts a pipe in place of a socket, so that sending and receiving fail as a
// broken network would; the socket comes back when it goes.
#pragma once

#include <unistd.h>

class BrokenSocket {
public:
    explicit BrokenSocket(int fd) : fd_(fd), saved_(::dup(fd)) {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::dup2(ends[0], fd_);
            ::close(ends[0]);
            ::close(ends[1]);
        }
    }
    ~BrokenSocket() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    BrokenSocket(const BrokenSocket&) = delete;
    BrokenSocket& operator=(const BrokenSocket&) = delete;

private:
    int fd_;
    int saved_;
};
