// SPDX-License-Identifier: MIT
// What a failed socket call says to a user. Both programs show it in their
// own way (a line on stderr, a translated box); the rule of what it says
// lives here.
#pragma once

#include "socketerror.h"

#include <string>

namespace lumivex {

// True when no socket could be had at all: then the error is told as
// "Cannot allocate socket." rather than by its number.
bool noSocketCouldBeHad(const SocketError& error);

// The system's description of the error number, ending in a full stop; empty
// when the system has none.
std::string systemDescription(int errnum);

// "Socket Error # N", a line break and systemDescription, or "Cannot
// allocate socket." when no socket could be had.
std::string socketErrorText(const SocketError& error);

}  // namespace lumivex
