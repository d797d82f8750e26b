// The command line of lumivex-discover.
#pragma once

#include "commandline.h"
#include "udpendpoint.h"

#include <span>
#include <string>

namespace lumivex {


struct DiscoverOptions {
    ToolAction action = ToolAction::Run;
    bool json = false;
    EndpointSettings endpoint;  // the limited broadcast, port 10001, unless told otherwise
};

// The arguments after the program name; UsageError on anything wrong.
DiscoverOptions parseDiscoverArguments(std::span<const std::string> arguments);

std::string discoverUsageLine();
std::string discoverHelp();

}  // namespace lumivex
