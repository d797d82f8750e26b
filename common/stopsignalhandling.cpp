// SPDX-License-Identifier: MIT
#include "stopsignalhandling.h"

#include <ctime>

#include <pthread.h>

#include <atomic>
#include <initializer_list>

namespace lumivex {

namespace {

// Read by the signal handler: set before the handler is installed.
std::atomic<TidyUp> tidyUpBeforeDying{nullptr};
static_assert(std::atomic<TidyUp>::is_always_lock_free, "a signal handler may only use a lock-free atomic");

void tidyUpAndDie(int signal) {
    if (const TidyUp tidyUp = tidyUpBeforeDying.load(); tidyUp != nullptr) {
        tidyUp();
    }
    // SA_RESETHAND has put the default action back; the signal stays blocked
    // until this handler returns, and then ends the process.
    ::raise(signal);
}

}  // namespace

sigset_t handleStopSignals(void (*handler)(int), int flags) {
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        // An ignored signal stays without effect (nohup, background jobs).
        if (previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        ::sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    return handled;
}

void restoreStopSignals(void (*handler)(int)) {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == handler) {
            ::signal(signal, SIG_DFL);
        }
    }
}

HeldStopSignals handleThenBlockStopSignals(void (*handler)(int)) {
    HeldStopSignals held{};
    held.handled = handleStopSignals(handler, 0);
    ::pthread_sigmask(SIG_BLOCK, &held.handled, &held.before);
    return held;
}

void tidyUpThenDie(TidyUp tidyUp) {
    tidyUpBeforeDying = tidyUp;
    // SA_RESETHAND: one tidying is enough; the other stop signal waits until
    // this one has ended the process.
    handleStopSignals(tidyUpAndDie, SA_RESETHAND);
}

StopSignalsLetIn::StopSignalsLetIn(const sigset_t& handled) : handled_(handled) {
    ::pthread_sigmask(SIG_UNBLOCK, &handled_, nullptr);
}

StopSignalsLetIn::~StopSignalsLetIn() {
    ::pthread_sigmask(SIG_BLOCK, &handled_, nullptr);
}

int waitForSignal(const sigset_t& waited, std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    for (;;) {
        const auto left = duration_cast<nanoseconds>(until - steady_clock::now());
        timespec timeout{};
        if (left.count() > 0) {
            timeout.tv_sec = static_cast<std::time_t>(left.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        }
        // With a zero timeout this still takes a signal that is already pending.
        if (const int signal = ::sigtimedwait(&waited, nullptr, &timeout); signal > 0) {
            return signal;
        }
        if (left.count() <= 0) {
            return 0;
        }
        // EAGAIN: the time is up, checked against the clock above; EINTR: another signal.
    }
}

bool waitForStopSignal(const sigset_t& handled, std::chrono::steady_clock::time_point until) {
    return waitForSignal(handled, until) != 0;
}

}  // namespace lumivex
