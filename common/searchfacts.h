// SPDX-License-Identifier: MIT
// What a search ran into beside its devices, as facts: a list that may lack
// devices, where the request went when nothing answered, the interface a
// send problem concerns. Each program words them in its own language; the
// facts are decided here once (and places are joined by joinedAlternatives).
#pragma once

#include "devicetable.h"
#include "networkinterfaces.h"
#include "socketerror.h"
#include "udpendpoint.h"
#include "wordlist.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// Why a list may lack devices; nothing to say when both are 0.
struct IncompleteList {
    std::size_t tableLimit = 0;          // the table's limit when more devices answered than it keeps, else 0
    std::uint64_t droppedDatagrams = 0;  // replies the system dropped at the socket

    bool incomplete() const { return tableLimit > 0 || droppedDatagrams > 0; }
};

IncompleteList incompleteList(const DeviceTable& devices, std::uint64_t droppedDatagrams);

// Where a request with these settings went (requestPlaces), each place as a
// screen or terminal may show it (displayText).
std::vector<std::string> shownRequestPlaces(const EndpointSettings& settings, const InterfaceList& interfaces);

// The name of the interface a send problem concerns, as it may be shown.
std::string shownInterfaceName(const SocketError& error);

}  // namespace lumivex
