// SPDX-License-Identifier: MIT
// --host ADDRESS and --interface NAME: where a search goes, read alike by
// every program that has them.
#pragma once

#include "udpendpoint.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

class EndpointOptions {
public:
    // A dotted IPv4 address; the same one twice is one. UsageError names the
    // option as typed.
    void readHost(std::string_view option, std::string_view text);
    // Any name but an empty one; the same one twice is one.
    void readInterface(std::string_view option, std::string_view text);

    // The hosts given replace the limited broadcast, the interfaces given
    // the choice of every one.
    void applyTo(EndpointSettings& settings) const;

private:
    std::vector<std::string> hosts_;
    std::vector<std::string> interfaces_;
};

}  // namespace lumivex
