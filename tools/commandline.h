// SPDX-License-Identifier: MIT
// What the command-line tools share: the usage error and the checks of
// option values.
#pragma once

#include <signal.h>

#include "replyformat.h"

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
bool readCommonOption(const std::string& option, ArgumentReader& reader, ToolAction& action);

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict dotted IPv4: four decimal numbers 0..255, no leading zeros, no
// blanks, no signs, no host names. UsageError names the option.
Ipv4Address parseDottedAddress(std::string_view option, std::string_view text);

// A decimal number from min to max, digits only. UsageError names the option.
std::uint32_t parseNumber(std::string_view option, std::string_view text, std::uint32_t min,
                          std::uint32_t max);

}  // namespace lumivex

namespace lumivex {

class SocketError;

// A socket error as the tools show it: "Socket Error # N", a line break and
// the system's description ending in a full stop, or "Cannot allocate
// socket." when no socket could be had.
std::string socketErrorText(const SocketError& error);

// Writes all of text to fd, in as many calls as it takes: 0, or the errno of
// the call that failed. Unbuffered, so a failure is known and named at once;
// async-signal-safe, so a signal handler may write with it too.
int writeFully(int fd, std::string_view text);

// "<program>: write error: <system description>", with a line feed.
std::string writeErrorText(std::string_view program, int errnum);

// Fills closed standard streams (0, 1, 2) with /dev/null opened for reading,
// so that no socket can take their numbers: a write to one still fails, with
// EBADF, as it would on the closed stream, instead of going into the socket.
void holdStandardStreams();

// Handles SIGINT and SIGTERM with `handler` (each held back while the
// handler runs for the other), except one that was ignored since the start,
// which stays ignored. Returns the signals now handled.
sigset_t handleStopSignals(void (*handler)(int), int flags);

}  // namespace lumivex
