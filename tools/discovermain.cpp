// lumivex-discover: one discovery run from the command line.
#include "commandline.h"
#include "progressline.h"
#include "socketerror.h"
#include "devicejson.h"
#include "devicelines.h"
#include "discoveroptions.h"
#include "blockingdriver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ExitFound = 0;
constexpr int ExitSocketError = 1;
constexpr int ExitUsage = 2;

void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int Discover(const lumivex::DiscoverOptions& options) {
    lumivex::DeviceTable table;
    lumivex::ProgressLine view(::isatty(STDERR_FILENO) ? stderr : nullptr);
    try {
        lumivex::UdpEndpoint endpoint(options.Endpoint);
        lumivex::RunBlockingSearch(endpoint, table, view);
    } catch (const lumivex::SocketError& error) {
        Write(stderr, lumivex::SocketErrorText(error) + "\n");
        return ExitSocketError;
    }
    Write(stdout, options.Json ? lumivex::DeviceTableJson(table) : lumivex::DeviceLines(table));
    return std::fflush(stdout) == 0 ? ExitFound : ExitSocketError;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    lumivex::DiscoverOptions options;
    try {
        options = lumivex::ParseDiscoverArguments(arguments);
    } catch (const lumivex::UsageError& error) {
        Write(stderr, std::string("lumivex-discover: ") + error.what() + "\n" + lumivex::DiscoverUsageLine() +
                          "Try 'lumivex-discover --help' for more information.\n");
        return ExitUsage;
    }
    switch (options.Action) {
    case lumivex::ToolAction::Help:
        Write(stdout, lumivex::DiscoverHelp());
        return ExitFound;
    case lumivex::ToolAction::Version:
        Write(stdout, "lumivex-discover " LUMIVEX_VERSION "\n");
        return ExitFound;
    case lumivex::ToolAction::Run:
        break;
    }
    return Discover(options);
}
