// SPDX-License-Identifier: MIT
#include "stopsignals.h"

#include "filedescriptor.h"
#include "stopsignalhandling.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The write end is used from the signal handler.
struct WakeUpPipe {
    lumivex::FileDescriptor readEnd;
    lumivex::FileDescriptor writeEnd;
};
WakeUpPipe wakeUpPipe;

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // no pipe: the signals keep their default action
    }
    wakeUpPipe = WakeUpPipe{lumivex::FileDescriptor(ends[0]), lumivex::FileDescriptor(ends[1])};
    notifier_ = new QSocketNotifier(wakeUpPipe.readEnd.fd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readWakeUp);
    // SA_RESTART: the event loop's waits go on after the handler has written.
    lumivex::handleStopSignals(writeWakeUp, SA_RESTART);
}

StopSignals::~StopSignals() {
    lumivex::restoreStopSignals(writeWakeUp);
    wakeUpPipe = WakeUpPipe{};
}

void StopSignals::writeWakeUp(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(wakeUpPipe.writeEnd.fd(), &byte, 1);
    errno = saved;
}

void StopSignals::readWakeUp() {
    char bytes[16];
    while (::read(wakeUpPipe.readEnd.fd(), bytes, sizeof bytes) > 0) {}
    emit stopRequested();
}
