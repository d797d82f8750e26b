// SPDX-License-Identifier: MIT
// What lumivex-discover says on stderr about a search, beside its results:
// a list that may be incomplete, and a search that found nothing.
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"
#include "udpendpoint.h"

#include <cstdint>
#include <string>

namespace lumivex {

// The warnings for a list that may lack devices, one line each, or nothing:
// more distinct devices answered than the table keeps, or the system dropped
// replies at the socket.
std::string incompleteListWarnings(const DeviceTable& devices, std::uint64_t droppedDatagrams);

// A failed search as stderr shows it: the program and what failed in words
// ("lumivex-discover: cannot send the request: interface 'eth1' is down"),
// then the system's text (socketErrorText), each line ending in a line feed.
std::string searchFailureText(const SocketError& error);

// "no device answered on eth0 (10.0.0.5/24)": where the request went, read
// against the interfaces as they are now, and a line feed.
std::string noAnswerNote(const EndpointSettings& settings, const InterfaceList& interfaces);

}  // namespace lumivex
