// SPDX-License-Identifier: MIT
// What the programs' command lines share: the usage error and the checks of
// option values.
#pragma once

#include "ipv4address.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumivex {

// A wrong command line; what() is the message shown before the short usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A dotted IPv4 address as parseIpv4Address reads it. UsageError names the option.
Ipv4Address parseDottedAddress(std::string_view option, std::string_view text);

// A decimal number from min to max, digits only. UsageError names the option.
std::uint32_t parseNumber(std::string_view option, std::string_view text, std::uint32_t min, std::uint32_t max);

// A duration as a command line takes it: "24h", "90m", "45s"; the largest
// of these units that divides it.
std::string durationText(std::uint32_t seconds);

// ":PORT": a listen address on every IPv4 address.
std::string listenPortText(std::uint32_t port);

}  // namespace lumivex
