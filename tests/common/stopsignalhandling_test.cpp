// SPDX-License-Identifier: MIT
// The programs' ways of being stopped. Each case runs in a child process, as
// the signals end it.
#include "stopsignalhandling.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace lumivex {
namespace {

constexpr int HandledStatus = 5;
constexpr int HandledTooEarlyStatus = 4;
constexpr int GoneOnStatus = 3;

// Set just before the program lets the stop signals in.
volatile std::sig_atomic_t letIn = 0;

void exitHandled(int) {
    ::_exit(letIn != 0 ? HandledStatus : HandledTooEarlyStatus);
}

void writeTidied() {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, "tidied", 6);
}

class StopSignalPolicy : public ::testing::TestWithParam<int> {};

// Handle, then block: a stop request waits until the mask from before lets it in.
TEST_P(StopSignalPolicy, AHeldSignalWaitsUntilLetIn) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            const HeldStopSignals held = handleThenBlockStopSignals(exitHandled);
            std::raise(signal);
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, signal) != 1 || sigismember(&held.handled, signal) != 1) {
                std::_Exit(1);
            }
            letIn = 1;
            ::pthread_sigmask(SIG_SETMASK, &held.before, nullptr);
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(HandledStatus),
        "");
}

// nohup and background jobs start a program with the signal ignored; it must
// stay so, and not wait pending either.
TEST_P(StopSignalPolicy, AnIgnoredSignalIsNeitherHandledNorHeld) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            std::signal(signal, SIG_IGN);
            const HeldStopSignals held = handleThenBlockStopSignals(exitHandled);
            std::raise(signal);
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, signal) == 1 || sigismember(&held.handled, signal) == 1) {
                std::_Exit(1);
            }
            ::pthread_sigmask(SIG_SETMASK, &held.before, nullptr);
            std::_Exit(GoneOnStatus);
        },
        ::testing::ExitedWithCode(GoneOnStatus),
        "");
}

TEST_P(StopSignalPolicy, TidiesUpThenDiesOfTheSignal) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            tidyUpThenDie(writeTidied);
            std::raise(signal);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(signal),
        "^tidied$");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalPolicy, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "Sigint" : "Sigterm"); });

}  // namespace
}  // namespace lumivex
