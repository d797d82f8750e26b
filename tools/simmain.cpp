// SPDX-License-Identifier: MIT
// lumivex-sim: simulated devices that answer discovery requests.
#include "commandline.h"
#include "exitstatus.h"
#include "processio.h"
#include "socketerrortext.h"
#include "stopsignalhandling.h"
#include "simoptions.h"
#include "simulator.h"
#include "lumivexversion.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// A harness waits for the ready line before it sends: when the line cannot
// be written, ending at once tells it, where serving on would leave it
// waiting for ever.
int writeOutput(const std::string& text) {
    const int errnum = lumivex::writeFully(STDOUT_FILENO, text);
    if (errnum != 0) {
        std::cerr << lumivex::writeErrorText("lumivex-sim", errnum) << std::flush;
        return lumivex::ExitFailure;
    }
    return lumivex::ExitSuccess;
}

// Spread replies are microseconds apart; the default timer slack of 50 us
// would wake the simulator late and bunch them into bursts.
void wakeOnTime() {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

int serve(const lumivex::SimulatorSettings& settings) {
    // A stop request is let in only while the simulator waits.
    const sigset_t waitMask = lumivex::handleThenBlockStopSignals(requestStop).before;
    wakeOnTime();
    try {
        lumivex::Simulator simulator(settings, &std::cerr);
        if (const int status = writeOutput("ready " + simulator.localAddress() + "\n");
            status != lumivex::ExitSuccess) {
            return status;
        }
        while (!stopRequested) {
            simulator.serveOnce(&waitMask);
        }
    } catch (const lumivex::SocketError& error) {
        std::cerr << lumivex::socketErrorText(error) << std::endl;
        return lumivex::ExitFailure;
    }
    return lumivex::ExitSuccess;
}

}  // namespace

int main(int argc, char* argv[]) {
    lumivex::holdStandardStreams();
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    lumivex::SimOptions options;
    try {
        options = lumivex::parseSimArguments(arguments);
    } catch (const lumivex::UsageError& error) {
        std::cerr << lumivex::usageErrorText("lumivex-sim", error.what(), lumivex::SimOptionTable);
        return lumivex::ExitUsage;
    }
    switch (options.action) {
    case lumivex::ToolAction::Help: return writeOutput(lumivex::simHelp());
    case lumivex::ToolAction::Version: return writeOutput("lumivex-sim " + std::string(lumivex::Version) + "\n");
    case lumivex::ToolAction::Run: break;
    }
    return serve(options.settings);
}
