// SPDX-License-Identifier: MIT
// A file descriptor that closes itself, and the retry of a system call that
// a signal interrupted.
#pragma once

#include <cerrno>

namespace lumivex {

// Owns one file descriptor; move-only.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    int fd() const { return fd_; }
    int release() noexcept;

private:
    int fd_ = -1;
};

// Calls `call` again for as long as it fails with EINTR: a signal that the
// program handles must not turn into a failed read, write or wait.
template <typename Call>
auto retryOnInterrupt(Call&& call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

}  // namespace lumivex
