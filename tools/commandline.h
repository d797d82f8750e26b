// What the command-line tools share: the usage error and the checks of
// option values.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumivex {

// A wrong command line; what() is the message shown before the short usage.
// What a program does after reading its command line.
enum class ToolAction { Run, Help, Version };

class ArgumentReader;

// Reads the options every program has (--help, -h, --version) into action;
// false when the option is another one.
bool ReadCommonOption(const std::string& option, ArgumentReader& reader, ToolAction& action);

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Ipv4Address = std::array<std::uint8_t, 4>;

// Strict dotted IPv4: four decimal numbers 0..255, no leading zeros, no
// blanks, no signs, no host names. UsageError names the option.
Ipv4Address ParseDottedAddress(std::string_view option, std::string_view text);

// A decimal number from min to max, digits only. UsageError names the option.
std::uint32_t ParseNumber(std::string_view option, std::string_view text, std::uint32_t min,
                          std::uint32_t max);

std::string DottedText(const Ipv4Address& address);

}  // namespace lumivex

namespace lumivex {

// An error text as a terminal shows it: its "\r\n" becomes one line break.
std::string TerminalErrorText(std::string_view text);

}  // namespace lumivex
