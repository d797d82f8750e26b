// SPDX-License-Identifier: MIT
// This computer's IPv4 interfaces as the system lists them now.
#pragma once

#include "networkinterfaces.h"

namespace lumivex {

// The interfaces that have an IPv4 address now (getifaddrs), in the order the
// system lists them; empty when they cannot be listed.
InterfaceList listNetworkInterfaces();

}  // namespace lumivex
