// SPDX-License-Identifier: MIT
// The command line of lumivex-sim.
#pragma once

#include "simulateddevices.h"
#include "discoveroptions.h"
#include "discoveryrun.h"
#include "programoptions.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivex {

// A device given by name and address, whose page --http serves.
struct SimulatedDevice {
    std::string name;
    Ipv4Address address{};
};

struct SimulatorSettings {
    std::string listenAddress{DefaultSimListenAddress};
    std::uint16_t port = DiscoveryPort;           // 0: any free port, told in the ready line
    std::vector<Datagram> replies;                // sent in this order to every requester
    Millis delay{0};                              // between a request and its first reply
    Millis spread{0};                             // the replies of one answer go evenly over this time
    bool quiet = false;                           // no line per answered request or page sent
    bool http = false;                            // serve each device's page over TCP
    std::uint16_t httpPort = DefaultSimHttpPort;  // 0: any free one, told in the log
    std::vector<SimulatedDevice> devices;         // those of --device and --devices, in order
};

struct SimOptions {
    ToolAction action = ToolAction::Run;
    SimulatorSettings settings;
};

// The arguments after the program name; UsageError on anything wrong.
SimOptions parseSimArguments(std::span<const std::string> arguments);

std::string simUsageLine();
std::string simHelp();

}  // namespace lumivex
