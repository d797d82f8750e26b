// SPDX-License-Identifier: MIT
#include "processio.h"

#include "filedescriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumivex {

int writeFully(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = retryOnInterrupt([&] { return ::write(fd, text.data(), text.size()); });
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking stream inherited from the caller: wait, as a blocking one would.
            pollfd watch{fd, POLLOUT, 0};
            ::poll(&watch, 1, -1);
        } else {
            return errno;
        }
    }
    return 0;
}

std::string writeErrorText(std::string_view program, int errnum) {
    return std::string(program) + ": write error: " + std::strerror(errnum) + "\n";
}

void holdStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // open() takes the lowest free number, which is fd: the ones below are open by now.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDONLY) < 0) {
            return;
        }
    }
}

}  // namespace lumivex
