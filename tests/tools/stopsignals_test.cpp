// SPDX-License-Identifier: MIT
// SIGINT and SIGTERM during a search of lumivex-discover: each case runs in a
// child process, as the signals end it.
#include "progressline.h"
#include "stopsignalhandling.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace lumivex {
namespace {

class StopSignalTest : public ::testing::TestWithParam<int> {};

// The child's stderr ends with the line and its blanking, and the signal
// itself ends the child, as the shell expects of a stopped program.
TEST_P(StopSignalTest, BlanksTheShownLineAndDiesOfTheSignal) {
    const int signal = GetParam();
    const std::string shownThenBlanked =
        "Searching for devices\\.\\.\\.\r {" + std::to_string(ProgressLine::Text.size()) + "}\r$";
    EXPECT_EXIT(
        {
            tidyUpThenDie(ProgressLine::clearShownLine);
            ProgressLine line(STDERR_FILENO);
            line.searchStarted();
            std::raise(signal);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(signal),
        shownThenBlanked);
}

// nohup and background jobs start a program with the signal ignored; it must stay so.
TEST_P(StopSignalTest, LeavesAnIgnoredSignalIgnored) {
    const int signal = GetParam();
    EXPECT_EXIT(
        {
            std::signal(signal, SIG_IGN);
            tidyUpThenDie(ProgressLine::clearShownLine);
            ProgressLine line(STDERR_FILENO);
            line.searchStarted();
            std::raise(signal);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3),
        "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "Sigint" : "Sigterm"); });

}  // namespace
}  // namespace lumivex
