// The command line of lumivex-sim.
#pragma once

#include "simulateddevices.h"
#include "discoveroptions.h"
#include "discoveryrun.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumivex {

// Replies one request may get: enough for the scale tests, bounded for memory.
inline constexpr std::uint32_t MaxSimulatedReplies = 60000;
inline constexpr std::uint32_t MaxAnswerDelayMs = 60000;
inline constexpr std::uint32_t MaxAnswerSpreadMs = 60000;

struct SimulatorSettings {
    std::string ListenAddress = "0.0.0.0";
    std::uint16_t Port = 10001;      // 0: any free port, told in the ready line
    std::vector<Datagram> Replies;   // sent in this order to every requester
    Millis Delay{0};                 // between a request and its first reply
    Millis Spread{0};                // the replies of one answer go evenly over this time
    bool Quiet = false;              // no line per answered request
};

struct SimOptions {
    ToolAction Action = ToolAction::Run;
    SimulatorSettings Settings;
};

// The arguments after the program name; UsageError on anything wrong.
SimOptions ParseSimArguments(std::span<const std::string> arguments);

std::string SimUsageLine();
std::string SimHelp();

}  // namespace lumivex
