// SPDX-License-Identifier: MIT
// The command line of lumivex-discover.
#pragma once

#include "commandline.h"
#include "deviceoutput.h"
#include "discoveryrun.h"
#include "udpendpoint.h"
#include "watchcycle.h"

#include <cstdint>
#include <span>
#include <string>

namespace lumivex {

struct DiscoverOptions {
    ToolAction action = ToolAction::Run;
    OutputFormat format = OutputFormat::Lines;
    // False when --format and --json were not given: then a watch prints
    // lines to a terminal and JSON Lines to anything else.
    bool formatChosen = false;
    bool stream = false;
    std::uint32_t watchSeconds = 0;      // 0: one search
    int requests = DefaultRequestCount;  // per search
    int lostAfter = DefaultLostAfter;    // searches a device may miss before --watch calls it lost
    EndpointSettings endpoint;           // the limited broadcast, port 10001, unless told otherwise
};

// The arguments after the program name; UsageError on anything wrong.
DiscoverOptions parseDiscoverArguments(std::span<const std::string> arguments);

std::string discoverUsageLine();
std::string discoverHelp();

}  // namespace lumivex
