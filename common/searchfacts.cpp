// SPDX-License-Identifier: MIT
#include "searchfacts.h"

#include "displaytext.h"

namespace lumivex {

IncompleteList incompleteList(const DeviceTable& devices, std::uint64_t droppedDatagrams) {
    // A table that reached its limit reports that limit as tableLimit, so incomplete() turns true
    // even when no datagram was dropped; a limit of 0 would read as complete.
    return IncompleteList{devices.limitReached() ? devices.limit() : 0, droppedDatagrams};
}

std::vector<std::string> shownRequestPlaces(const EndpointSettings& settings, const InterfaceList& interfaces) {
    std::vector<std::string> places = requestPlaces(settings, interfaces);
    for (std::string& place : places) {
        // Each place is rewritten in place, so the order requestPlaces gives is kept for joining.
        place = displayText(place);
    }
    return places;
}

std::string shownInterfaceName(const SocketError& error) {
    return displayText(error.interfaceName());
}

}  // namespace lumivex
