// SPDX-License-Identifier: MIT
// The command line of lumivex-discover.
#pragma once

#include "commandline.h"
#include "deviceoutput.h"
#include "udpendpoint.h"

#include <cstdint>
#include <span>
#include <string>

namespace lumivex {

// The shortest --watch period: a search takes about 2 s, and the next must
// not start before it is over.
inline constexpr std::uint32_t MinWatchSeconds = 3;
inline constexpr std::uint32_t MaxWatchSeconds = 86400;

struct DiscoverOptions {
    ToolAction action = ToolAction::Run;
    OutputFormat format = OutputFormat::Lines;  // JsonLines when watching
    bool stream = false;
    std::uint32_t watchSeconds = 0;  // 0: one search
    EndpointSettings endpoint;  // the limited broadcast, port 10001, unless told otherwise
};

// The arguments after the program name; UsageError on anything wrong.
DiscoverOptions parseDiscoverArguments(std::span<const std::string> arguments);

std::string discoverUsageLine();
std::string discoverHelp();

}  // namespace lumivex
