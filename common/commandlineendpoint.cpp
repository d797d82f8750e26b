// SPDX-License-Identifier: MIT
#include "commandlineendpoint.h"

#include "commandlinevalues.h"

#include <algorithm>

namespace lumivex {

namespace {

// Keeps the order in which items first appear and drops repeats by a linear search, so a value
// given twice is kept once, in its first place.
void addOnce(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(std::move(item));
    }
}

}  // namespace

void EndpointOptions::readHost(std::string_view option, std::string_view text) {
    // The address is stored as dottedText renders the parsed value, so the repeat check compares
    // that rendering and not the text as typed.
    addOnce(hosts_, dottedText(parseDottedAddress(option, text)));
}

void EndpointOptions::readInterface(std::string_view option, std::string_view text) {
    if (text.empty()) {
        throw UsageError(std::string(option) + ": expected an interface name, got ''");
    }
    addOnce(interfaces_, std::string(text));
}

void EndpointOptions::applyTo(EndpointSettings& settings) const {
    // An empty list leaves the settings' own value alone. A non-empty one replaces it whole, not
    // adding to it.
    if (!hosts_.empty()) {
        settings.hosts = hosts_;
    }
    if (!interfaces_.empty()) {
        settings.interfaces = interfaces_;
    }
}

}  // namespace lumivex
