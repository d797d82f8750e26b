// SPDX-License-Identifier: MIT
#include "watchsignals.h"

#include "stopsignalhandling.h"
#include "progressline.h"

#include "processio.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace lumivex {

namespace {

constexpr int ExitStopped = 0;

void stopWatching(int) {
    ProgressLine::clearShownLine();
    ::_exit(ExitStopped);
}

}  // namespace

WatchSignals::WatchSignals() : handled_(handleThenBlockStopSignals(stopWatching).handled) {}

bool WatchSignals::waitUntil(std::chrono::steady_clock::time_point until) const {
    return waitForStopSignal(handled_, until);
}

// A line of an event is far shorter than PIPE_BUF, so that a pipe with room
// for writing takes it whole in one write.
int WatchSignals::writeLines(int fd, std::string_view lines) const {
    sigset_t open{};
    ::pthread_sigmask(SIG_SETMASK, nullptr, &open);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (::sigismember(&handled_, signal) == 1) {
            ::sigdelset(&open, signal);
        }
    }
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::size_t length = end == std::string_view::npos ? lines.size() : end + 1;
        pollfd room{fd, POLLOUT, 0};
        // A stop signal let in here ends the process between two lines.
        while (::ppoll(&room, 1, nullptr, &open) < 0 && errno == EINTR) {}
        if (const int errnum = writeFully(fd, lines.substr(0, length)); errnum != 0) {
            return errnum;
        }
        lines.remove_prefix(length);
    }
    return 0;
}

}  // namespace lumivex
