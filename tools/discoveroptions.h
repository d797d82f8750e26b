// The command line of lumivex-discover.
#pragma once

#include "commandline.h"
#include "udpendpoint.h"

#include <span>
#include <string>

namespace lumivex {


struct DiscoverOptions {
    ToolAction Action = ToolAction::Run;
    bool Json = false;
    EndpointSettings Endpoint;  // the limited broadcast, port 10001, unless told otherwise
};

// The arguments after the program name; UsageError on anything wrong.
DiscoverOptions ParseDiscoverArguments(std::span<const std::string> arguments);

std::string DiscoverUsageLine();
std::string DiscoverHelp();

}  // namespace lumivex
