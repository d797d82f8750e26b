// lumivex-discover: one discovery run from the command line.
#include "commandline.h"
#include "progressline.h"
#include "socketerror.h"
#include "deviceformats.h"
#include "discoveroptions.h"
#include "blockingdriver.h"
#include "lumivexversion.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ExitFound = 0;
constexpr int ExitSocketError = 1;
constexpr int ExitWriteError = 1;
constexpr int ExitUsage = 2;

void writeText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// A script reading the output must not take a cut-off list for the whole
// one, so a failed write is an error of the run, never a success.
int writeOutput(const std::string& text) {
    const int errnum = lumivex::writeFully(STDOUT_FILENO, text);
    if (errnum != 0) {
        writeText(stderr, lumivex::writeErrorText("lumivex-discover", errnum));
        return ExitWriteError;
    }
    return ExitFound;
}

int discover(const lumivex::DiscoverOptions& options) {
    lumivex::DeviceTable table;
    lumivex::ProgressLine view(::isatty(STDERR_FILENO) ? STDERR_FILENO : lumivex::ProgressLine::NoProgress);
    lumivex::ProgressLine::clearOnStopSignals();
    try {
        lumivex::UdpEndpoint endpoint(options.endpoint);
        lumivex::runBlockingSearch(endpoint, table, view);
    } catch (const lumivex::SocketError& error) {
        writeText(stderr, lumivex::socketErrorText(error) + "\n");
        return ExitSocketError;
    }
    return writeOutput(options.json ? lumivex::deviceTableJson(table, lumivex::listNetworkInterfaces()) : lumivex::deviceLines(table));
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    lumivex::DiscoverOptions options;
    try {
        options = lumivex::parseDiscoverArguments(arguments);
    } catch (const lumivex::UsageError& error) {
        writeText(stderr, std::string("lumivex-discover: ") + error.what() + "\n" + lumivex::discoverUsageLine() +
                          "Try 'lumivex-discover --help' for more information.\n");
        return ExitUsage;
    }
    switch (options.action) {
    case lumivex::ToolAction::Help:
        return writeOutput(lumivex::discoverHelp());
    case lumivex::ToolAction::Version:
        return writeOutput("lumivex-discover " + std::string(lumivex::Version) + "\n");
    case lumivex::ToolAction::Run:
        break;
    }
    return discover(options);
}
