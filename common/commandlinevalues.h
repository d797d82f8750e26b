// SPDX-License-Identifier: MIT
// What the programs' command lines share: the usage error and the checks of
// option values.
#pragma once

#include "ipv4address.h"

#include <cstdint>
#include <stdexcept>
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

}  // namespace lumivex
