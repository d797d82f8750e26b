// SPDX-License-Identifier: MIT
#include "filedescriptor.h"

#include <unistd.h>

namespace lumivex {

// Owns a descriptor and closes it on destruction; release gives it up and leaves -1, which nothing
// closes.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The previous descriptor closes when this scope ends.
        FileDescriptor old(release());
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int FileDescriptor::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace lumivex
