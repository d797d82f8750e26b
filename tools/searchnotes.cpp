// SPDX-License-Identifier: MIT
#include "searchnotes.h"

#include "searchfacts.h"
#include "socketerrortext.h"

namespace lumivex {

namespace {

// Each line these functions write begins with this prefix, except the system's text from
// socketErrorText.
constexpr std::string_view Program = "lumivex-discover: ";

}  // namespace

std::string searchFailureText(const SocketError& error) {
    // Only the three interface cases use this text, e.g. "interface 'eth1'".
    const std::string interfaceName = "interface '" + shownInterfaceName(error) + "'";
    std::string what;
    switch (error.problem()) {
    case SendProblem::NoBroadcastInterface:
        what = "cannot send the request: no interface has an IPv4 broadcast address";
        break;
    case SendProblem::NoSuchInterface: what = "cannot send the request: " + interfaceName + " does not exist"; break;
    case SendProblem::InterfaceDown: what = "cannot send the request: " + interfaceName + " is down"; break;
    case SendProblem::NoIpv4Address: what = "cannot send the request: " + interfaceName + " has no IPv4 address"; break;
    // "no socket" when noSocketCouldBeHad says so; otherwise the failing call's name, e.g. "bind
    // failed".
    case SendProblem::Unknown: what = noSocketCouldBeHad(error) ? "no socket" : error.call() + " failed"; break;
    }
    // Always two lines, each ending in a line feed: the program's words, then the system's text.
    return std::string(Program) + what + "\n" + socketErrorText(error) + "\n";
}

std::string incompleteListWarnings(const DeviceTable& devices, std::uint64_t droppedDatagrams) {
    const IncompleteList facts = incompleteList(devices, droppedDatagrams);
    std::string text;
    // A warning is added only when its count is above zero. With both counts, the text has two
    // lines with the table limit first; with neither, it is empty.
    if (facts.tableLimit > 0) {
        const std::string limit = std::to_string(facts.tableLimit);
        text += std::string(Program) + "more than " + limit + " devices answered; only the first " + limit +
                " are listed\n";
    }
    if (facts.droppedDatagrams > 0) {
        text += std::string(Program) + "the system dropped " + std::to_string(facts.droppedDatagrams) +
                " replies that came faster than they were read; the list may be incomplete\n";
    }
    return text;
}

std::string noAnswerNote(const EndpointSettings& settings, const InterfaceList& interfaces) {
    // With no places to show, the note is just "no device answered" and a line feed; otherwise the
    // places are joined as alternatives after " on ".
    const std::vector<std::string> places = shownRequestPlaces(settings, interfaces);
    return std::string(Program) + "no device answered" + (places.empty() ? "" : " on " + joinedAlternatives(places)) +
           "\n";
}

}  // namespace lumivex
