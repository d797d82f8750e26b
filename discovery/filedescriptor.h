// SPDX-License-Identifier: MIT
// A file descriptor that closes itself, and the retry of a system call that
// a signal interrupted.
#pragma once

#include <cerrno>

namespace lumivex {

// Owns one file descriptor, a socket's, a pipe's or any other, and closes
// it; move-only.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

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
