// SPDX-License-Identifier: MIT
#include "stopsignals.h"

#include "stopsignalhandling.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// Read end, write end; the write end is used from the signal handler.
std::array<int, 2> wakeUpPipe{-1, -1};

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(wakeUpPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // no pipe: the signals keep their default action
    }
    notifier_ = new QSocketNotifier(wakeUpPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readWakeUp);
    // SA_RESTART: the event loop's waits go on after the handler has written.
    lumivex::handleStopSignals(writeWakeUp, SA_RESTART);
}

StopSignals::~StopSignals() {
    lumivex::restoreStopSignals(writeWakeUp);
    for (int& end : wakeUpPipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

void StopSignals::writeWakeUp(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(wakeUpPipe[1], &byte, 1);
    errno = saved;
}

void StopSignals::readWakeUp() {
    char bytes[16];
    while (::read(wakeUpPipe[0], bytes, sizeof bytes) > 0) {}
    emit stopRequested();
}
