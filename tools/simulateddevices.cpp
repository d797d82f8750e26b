// SPDX-License-Identifier: MIT
#include "simulateddevices.h"

#include <cstdio>
#include <stdexcept>

namespace lumivex {

namespace {

// -1 marks any character that is not a hexadecimal digit, which parseHexDatagram treats as a
// failure.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<Datagram> parseHexDatagram(std::string_view hex) {
    Datagram bytes;
    std::size_t pos = 0;
    while (pos < hex.size()) {
        // Separators are skipped only between pairs, so both digits of a byte must stand side by
        // side: "0a:0b" parses, but "0 a" fails.
        if (hex[pos] == ' ' || hex[pos] == ':') {
            ++pos;
            continue;
        }
        // A single digit left over at the end fails the parse.
        if (pos + 1 >= hex.size()) {
            return std::nullopt;
        }
        const int high = hexValue(hex[pos]);
        const int low = hexValue(hex[pos + 1]);
        // The length is checked before the push, so 65507 bytes are accepted and a 65508th is
        // refused.
        if (high < 0 || low < 0 || bytes.size() == MaxDatagramLength) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        pos += 2;
    }
    // Empty text, or text of separators only, gives an empty datagram rather than no value.
    return bytes;
}

std::string generatedDeviceName(std::uint32_t index) {
    char name[32];
    // %04u pads to at least four digits, so index 12345 gives "Sim-AP-12345".
    std::snprintf(name, sizeof name, "Sim-AP-%04u", index);
    return name;
}

// Index 70000 (0x11170) gives 172.17.17.112.
Ipv4Address generatedDeviceAddress(std::uint32_t index) {
    return {172,
            static_cast<std::uint8_t>(16 + ((index >> 16) & 0x0F)),
            static_cast<std::uint8_t>(index >> 8),
            static_cast<std::uint8_t>(index)};
}

}  // namespace lumivex
