// SPDX-License-Identifier: MIT
// lumivex-discover: one discovery run from the command line, or a watch that
// searches again and again.
#include "commandline.h"
#include "exitstatus.h"
#include "processio.h"
#include "socketerrortext.h"
#include "progressline.h"
#include "socketerror.h"
#include "deviceformats.h"
#include "deviceoutput.h"
#include "discoveroptions.h"
#include "programoptions.h"
#include "blockingdriver.h"
#include "lumivexversion.h"
#include "watchevents.h"
#include "watchstep.h"
#include "searchnotes.h"
#include "stopsignalhandling.h"
#include "watchsignals.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void writeText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int usageError(const std::string& message) {
    writeText(stderr, lumivex::usageErrorText("lumivex-discover", message, lumivex::DiscoverOptionTable));
    return lumivex::ExitUsage;
}

int writeError(int errnum) {
    writeText(stderr, lumivex::writeErrorText("lumivex-discover", errnum));
    return lumivex::ExitFailure;
}

// A script reading the output must not take a cut-off list for the whole
// one, so a failed write is an error of the run, never a success.
int writeOutput(const std::string& text) {
    const int errnum = lumivex::writeFully(STDOUT_FILENO, text);
    return errnum != 0 ? writeError(errnum) : lumivex::ExitSuccess;
}

// The hosts were checked with the command line; what the endpoint can still
// refuse is an interface that is not there.
std::optional<lumivex::UdpEndpoint> openEndpoint(const lumivex::EndpointSettings& settings, int& status) {
    try {
        return lumivex::UdpEndpoint(settings);
    } catch (const std::invalid_argument& error) {
        status = usageError(std::string("--interface: ") + error.what());
    } catch (const lumivex::SocketError& error) {
        writeText(stderr, lumivex::searchFailureText(error));
        status = lumivex::ExitFailure;
    }
    return std::nullopt;
}

int progressFd() {
    return ::isatty(STDERR_FILENO) ? STDERR_FILENO : lumivex::ProgressLine::NoProgress;
}

// Said on stderr once the search is over: what may be missing from the list,
// and, to a person at a terminal, that nothing answered and where it was asked.
void noteSearch(const lumivex::DiscoverOptions& options, const lumivex::DeviceTable& table,
                std::uint64_t droppedDatagrams) {
    writeText(stderr, lumivex::incompleteListWarnings(table, droppedDatagrams));
    if (table.count() == 0 && ::isatty(STDERR_FILENO)) {
        writeText(stderr, lumivex::noAnswerNote(options.endpoint, lumivex::listNetworkInterfaces()));
    }
}

int discover(const lumivex::DiscoverOptions& options) {
    lumivex::DeviceTable table;
    lumivex::ProgressLine view(progressFd());
    lumivex::tidyUpThenDie(lumivex::ProgressLine::clearShownLine);
    int status = lumivex::ExitSuccess;
    std::optional<lumivex::UdpEndpoint> endpoint = openEndpoint(options.endpoint, status);
    if (!endpoint) {
        return status;
    }
    lumivex::SearchOutcome outcome;
    try {
        if (options.stream) {
            lumivex::DeviceStream stream(STDOUT_FILENO, options.format, view, lumivex::listNetworkInterfaces);
            outcome = lumivex::searchOnce(*endpoint, table, stream, lumivex::steadyNow, options.requests);
        } else {
            outcome = lumivex::searchOnce(*endpoint, table, view, lumivex::steadyNow, options.requests);
        }
    } catch (const lumivex::WriteFailed& failed) {
        return writeError(failed.errnum());
    }
    if (outcome.failure) {
        writeText(stderr, lumivex::searchFailureText(*outcome.failure));
        return lumivex::ExitFailure;
    }
    if (!options.stream) {
        status = writeOutput(lumivex::outputTable(options.format, table, lumivex::listNetworkInterfaces()));
    }
    noteSearch(options, table, outcome.droppedDatagrams);
    return status;
}

// Searches every period (the watch's schedule) and prints what changed.
// Only a stop signal or a write error ends it; a failed search is reported
// and counts as no search, so that no device misses it.
int watch(const lumivex::DiscoverOptions& options) {
    const lumivex::WatchSignals signals;
    lumivex::ProgressLine view(progressFd());
    int status = lumivex::ExitSuccess;
    std::optional<lumivex::UdpEndpoint> endpoint = openEndpoint(options.endpoint, status);
    if (!endpoint) {
        return status;
    }
    lumivex::WatchCycle cycle({.period = std::chrono::seconds(options.watchSeconds),
                               .requests = options.requests,
                               .lostAfter = options.lostAfter,
                               .forgetAfter = std::chrono::seconds{0}});
    lumivex::DeviceTable table;
    // Lines for a person at a terminal, JSON Lines for a program, unless told.
    const bool readable =
        options.formatChosen ? options.format == lumivex::OutputFormat::Lines : ::isatty(STDOUT_FILENO) == 1;
    // A stop signal ends the process at once while nothing is printed.
    const lumivex::AroundSearch letStopSignalsIn = [&signals](const std::function<void()>& search) {
        const lumivex::WatchSignals::Searching searching(signals);
        search();
    };
    for (;;) {
        const lumivex::WatchStep step = lumivex::runWatchStep(cycle, *endpoint, table, view, letStopSignalsIn);
        if (step.failure) {
            writeText(stderr, lumivex::searchFailureText(*step.failure));
        } else {
            writeText(stderr, lumivex::incompleteListWarnings(table, step.droppedDatagrams));
            std::string text;
            for (const lumivex::WatchReport& report : step.reports) {
                text += readable ? lumivex::watchEventText(report) : lumivex::watchEventLine(report);
            }
            if (const int errnum = signals.writeLines(STDOUT_FILENO, text); errnum != 0) {
                return writeError(errnum);
            }
        }
        const lumivex::Millis wait = cycle.timeUntilNextSearch(lumivex::steadyNow()).value_or(lumivex::Millis{0});
        if (signals.waitUntil(std::chrono::steady_clock::now() + wait)) {
            return lumivex::ExitSuccess;
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    lumivex::holdStandardStreams();
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    lumivex::DiscoverOptions options;
    try {
        options = lumivex::parseDiscoverArguments(arguments);
    } catch (const lumivex::UsageError& error) {
        return usageError(error.what());
    }
    switch (options.action) {
    case lumivex::ToolAction::Help: return writeOutput(lumivex::discoverHelp());
    case lumivex::ToolAction::Version: return writeOutput("lumivex-discover " + std::string(lumivex::Version) + "\n");
    case lumivex::ToolAction::Run: break;
    }
    return options.watchSeconds != 0 ? watch(options) : discover(options);
}
