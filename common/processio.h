// SPDX-License-Identifier: MIT
// How the programs write their output and hold their standard streams.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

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

}  // namespace lumivex
