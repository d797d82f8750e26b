// SPDX-License-Identifier: MIT
#include "commandlinevalues.h"

#include <optional>
#include <string>

namespace lumivex {

Ipv4Address parseDottedAddress(std::string_view option, std::string_view text) {
    const std::optional<Ipv4Address> address = parseIpv4Address(text);
    if (!address) {
        throw UsageError(std::string(option) + ": not a dotted IPv4 address: '" + std::string(text) + "'");
    }
    return *address;
}

namespace {

// The number of the digits, or nothing when they are not all digits or the
// number would pass max.
std::optional<std::uint32_t> digitsValue(std::string_view digits, std::uint32_t max) {
    // An empty value is refused here, so "" gets the same message as a value with letters in it.
    if (digits.empty()) {
        return std::nullopt;
    }
    // The number is built in 64 bits and checked against max after each digit, so it never wraps.
    // value stays at or below max (under 2^32) before each multiply. With max 65535, "70000" fails
    // at its fifth digit.
    std::uint64_t value = 0;
    for (const char c : digits) {
        // No sign, space or other character is allowed. "+5" and " 5" both fail.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > max) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::uint32_t parseNumber(std::string_view option, std::string_view text, std::uint32_t min, std::uint32_t max) {
    const std::optional<std::uint32_t> value = digitsValue(text, max);
    // min is checked only after digitsValue has enforced max. With min 1, "0" fails here, and
    // every failure reports the same full range.
    if (!value || *value < min) {
        throw UsageError(std::string(option) + ": expected a number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", got '" + std::string(text) + "'");
    }
    return *value;
}

std::string durationText(std::uint32_t seconds) {
    // Zero skips both branches and gives "0s". 7200 gives "2h". 5400 does not divide by 3600, so
    // it gives "90m". 45 gives "45s".
    if (seconds != 0 && seconds % 3600 == 0) {
        return std::to_string(seconds / 3600) + "h";
    }
    if (seconds != 0 && seconds % 60 == 0) {
        return std::to_string(seconds / 60) + "m";
    }
    return std::to_string(seconds) + "s";
}

std::string listenPortText(std::uint32_t port) {
    return ":" + std::to_string(port);
}

}  // namespace lumivex
